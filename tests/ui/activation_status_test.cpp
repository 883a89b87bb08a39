// Activation with the parameters on screen, the status display, the reading
// handler's texts and "Testar Peso", over the real scale component and the
// fake port.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <thread>

#include "app/format.h"
#include "app/log.h"
#include "app/sessao.h"
#include "scale/balanca.h"
#include "ui/lampada.h"
#include "ui_fixture.h"

namespace qb::test {
using namespace qb::ui;
namespace {

using ActivationStatus = UiTest;

// The port open, no reading since: the lamp does not claim a scale yet.
void ExpectActive(TfrmPrincipal& frm, bool active) {
    // The window's parts must agree with each other: status text, lamp, buttons and parameter
    // panel all follow the one state. Yellow means that the port is open but no reading has
    // confirmed a scale; red means closed.
    EXPECT_EQ(frm.BalancaConectada(), active);
    EXPECT_EQ(frm.lbConectada->text(), active ? "Porta aberta, aguardando leitura" : "Balança Desconectada");
    EXPECT_EQ(frm.Shape1->Cor(), active ? QColor(255, 255, 0) : QColor(255, 0, 0));
    // isHidden tells the widget's own state. isVisible would be false for every child while the
    // window itself is not shown, as after a start in the background. One of the two buttons is
    // hidden at a time.
    EXPECT_EQ(frm.btnAtivar->isHidden(), active);
    EXPECT_EQ(frm.btnDesativar->isHidden(), !active);
    EXPECT_EQ(frm.pnConfig->isEnabled(), !active);
}

// Creating the window activates the scale by itself, so the port is already open before the first
// click. The clicks then close and reopen it, and openNow on the fake line shows that the port
// follows the buttons and not just the display.
TEST_F(ActivationStatus, StartActivatesWithTheSavedSettingsAndTheButtonsSwitchIt) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    TfrmPrincipal& frm = Create();
    EXPECT_EQ(FakeSerialLine::Current().openNow, 1);
    ExpectActive(frm, true);
    EXPECT_FALSE(frm.cmbBalanca->isEnabled());

    Clicar(frm.btnDesativar);
    EXPECT_EQ(FakeSerialLine::Current().openNow, 0);
    ExpectActive(frm, false);
    // With the port closed the parameters can be edited again; the second activation below locks
    // them once more.
    EXPECT_TRUE(frm.cmbBalanca->isEnabled());
    EXPECT_TRUE(frm.edtTimeOut->isEnabled());
    EXPECT_NE(LogText().find("USER ACTION - QuembaBalanca TfrmPrincipal.btnDesativarClick - Balança Desativada!"),
              std::string::npos);

    Clicar(frm.btnAtivar);
    EXPECT_EQ(dialogs_.Ultimo(), "Balança configurada e ativada");
    EXPECT_EQ(FakeSerialLine::Current().openNow, 1);
    ExpectActive(frm, true);
    EXPECT_FALSE(frm.chkGravarLog->isEnabled());
    EXPECT_NE(LogText().find("USER ACTION - QuembaBalanca TfrmPrincipal.btnAtivarClick - Balança ativada!"),
              std::string::npos);
}

TEST_F(ActivationStatus, ActivationUsesTheScreenNotTheSavedSettings) {
    // The saved values differ from the ones put on screen below, so each check tells which source
    // the activation read.
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nBaudRateBalanca=9600\r\n");
    TfrmPrincipal& frm = Create();
    Clicar(frm.btnDesativar);
    frm.cmbBalanca->setCurrentText("Toledo");
    frm.cmbBaudRate->setCurrentText("4800");
    frm.cmbDataBits->setCurrentText("7");
    frm.cmbParity->setCurrentText("even");
    // The port list takes typed text, so the name need not be one of its entries.
    frm.cmbPortaSerial->setEditText("COM6");

    NoTrabalhador([&] { frm.InicializarBalanca(true); });  // as a web request does, unsaved edits included
    EXPECT_EQ(frm.Balanca1().Modelo(), scale::balToledo);
    EXPECT_EQ(frm.Balanca1().Device().Baud(), 4800);  // set after the model's defaults
    EXPECT_EQ(frm.Balanca1().Device().Data(), 7);
    EXPECT_EQ(frm.Balanca1().Device().Parity(), platform::TSerialParity::pEven);
    EXPECT_EQ(frm.Balanca1().Porta(), "COM6");
    // Activating from the screen must not store the edits: the session still holds the saved
    // model.
    EXPECT_EQ(Sessao.ModeloBalanca, "Filizola");

    // the empty stop-bits entry and an unselected list give the defaults
    frm.cmbStopBits->setCurrentIndex(3);
    // Index -1 means that nothing is selected, which leaves the list's text empty. The activation
    // must fall back to a default for it instead of failing; the data bits have no such fallback,
    // as the last test shows.
    frm.cmbHandShaking->setCurrentIndex(-1);
    frm.cmbParity->setCurrentIndex(-1);
    NoTrabalhador([&] { frm.InicializarBalanca(true); });
    EXPECT_EQ(frm.Balanca1().Device().Stop(), platform::TSerialStop::s1);
    EXPECT_EQ(frm.Balanca1().Device().HandShake(), platform::THandShake::hsNenhum);
    EXPECT_EQ(frm.Balanca1().Device().Parity(), platform::TSerialParity::pNone);
    // Only the emptied entries fall back; the speed is still the one on screen, not the 9600 of
    // the model or the settings.
    EXPECT_EQ(frm.Balanca1().Device().Baud(), 4800);
}

TEST_F(ActivationStatus, EachActivationOutcomeSaysWhatHappenedOnScreen) {
    // One row is a whole story: what the port and the scale do, the box after "Ativar", and what
    // the window shows once "Testar Peso" has been clicked as well.
    struct Case {
        const char* name;
        std::string openError;  // "" opens
        bool answers;           // the scale answers a reading
        const char* box;        // the box after "Ativar"
        const char* status;     // after "Ativar" and then "Testar Peso"
        QColor lamp;
        const char* message;
        const char* logLine;  // "" for none
    };
    const QColor red(255, 0, 0), orange(255, 140, 0), lime(0, 255, 0);
    // The first two rows fail at opening, so their scale would answer but the port stays closed
    // and the lamp red. The last two open: silence then gives orange, a port without a responding
    // scale, and a good answer gives lime.
    const Case cases[] = {
        {"missing port", "Porta COM5 não encontrada", true,
         "Não foi possível ativar a balança na porta COM5: Porta COM5 não encontrada.", "Balança Desconectada", red,
         "Erro de Comunicação com  a Balança!",
         "Ativar: Verifique as configurações da Balança - Porta COM5 não encontrada"},
        {"busy port", "Communication error 16: Device or resource busy", true,
         "Não foi possível ativar a balança na porta COM5: a porta está em uso por outro programa.",
         "Balança Desconectada", red, "Erro de Comunicação com  a Balança!",
         "Ativar: Verifique as configurações da Balança - Communication error 16: Device or resource busy"},
        {"silent scale", "", false, "Balança configurada e ativada", "Balança sem resposta", orange,
         "Erro de Comunicação com  a Balança!", ""},
        {"good scale", "", true, "Balança configurada e ativada", "Balança Conectada", lime, "Leitura OK!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from fresh settings, a fresh line and a new window, so that no lamp
        // colour or message is carried over from the row before.
        FreshSettings();
        FakeSerialLine::Reset();
        TfrmPrincipal& frm = Create();
        ConfigureAndSave("Filizola", "COM5");
        FakeSerialLine::Current().SetReply(
            "\x02"
            "01500\x03",
            c.answers);
        {
            std::lock_guard lock(FakeSerialLine::Current().mutex);
            // Set after the window is made and the settings are saved, so the failure meets the
            // click on "Ativar" below. The fake line's lock is held because ports are opened on
            // the service's worker too.
            FakeSerialLine::Current().openError = c.openError;
        }
        Clicar(frm.btnAtivar);
        // The expected text need only open the box, which may go on with further advice.
        EXPECT_EQ(dialogs_.Ultimo().substr(0, std::string(c.box).size()), c.box);
        if (!c.openError.empty()) {
            // A failed activation has its own caption and leaves the window ready for another
            // attempt, with the same reason in the message label as in the box.
            EXPECT_EQ(dialogs_.caixas.back().legenda, "Atenção");
            EXPECT_EQ(frm.lbConectada->text().toStdString(), "Balança Desconectada");
            EXPECT_EQ(frm.Shape1->Cor(), red);
            // the port is closed: "Ativar" tries again, the fields can be mended
            EXPECT_FALSE(frm.btnAtivar->isHidden());
            EXPECT_TRUE(frm.btnAtivar->isEnabled());
            EXPECT_TRUE(frm.btnDesativar->isHidden());
            EXPECT_TRUE(frm.cmbPortaSerial->isEnabled());
            EXPECT_EQ(frm.lbMensPesagem->text().toStdString(), c.box);
            // The log keeps the raw error where the box explains it: "Communication error 16" is
            // shown to the user as a port in use by another program.
            EXPECT_NE(LogText().find(std::string("APP ERROR   - TfrmPrincipal - InicializarBalanca - ") + c.logLine),
                      std::string::npos)
                << LogText();
        } else {
            ExpectActive(frm, true);
        }

        frm.lbMensPesagem->setText("Leitura OK!");  // a stale good reading must not survive
        frm.lbDataPesagem->setText("Data/Hora: antes");
        dialogs_.caixas.clear();
        Clicar(frm.btnPeso);
        // "Testar Peso" must move the display on from the state left by "Ativar": an open port
        // turns from yellow to orange or lime, while a port that failed to open stays red.
        EXPECT_EQ(frm.lbConectada->text().toStdString(), c.status);
        EXPECT_EQ(frm.Shape1->Cor(), c.lamp);
        EXPECT_EQ(frm.lbMensPesagem->text().toStdString(), c.message);
        // The placeholder date set above must be replaced even when the reading fails, so the
        // label tells when the last attempt was made.
        EXPECT_EQ(frm.lbDataPesagem->text().toStdString(), "Data/Hora: " + DateTimeToStr(clock_.Now()));
        Destruir();
    }
}

TEST_F(ActivationStatus, FailedActivationAtStartOffersAtivarAndSaysWhy) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    {
        std::lock_guard lock(FakeSerialLine::Current().mutex);
        // The error is set before Create, because creating the window already activates the scale.
        FakeSerialLine::Current().openError = "Communication error 16: Device or resource busy";
    }
    TfrmPrincipal& frm = Create();
    const std::string motivo =
        "Não foi possível ativar a balança na porta COM5: a porta está em uso por outro programa.";
    // A failed start does not bring the window up; the reason reaches the user through the
    // balloon, and through the label once the window is opened.
    EXPECT_FALSE(frm.isVisible());
    // the balloon with the reason follows the one of the start
    EXPECT_TRUE(SpinUntil([&] { return frm.UltimoBalao().rfind(motivo, 0) == 0; })) << frm.UltimoBalao();
    frm.MostrarAplicacao();
    EXPECT_EQ(frm.lbConectada->text(), "Balança Desconectada");
    EXPECT_EQ(frm.lbMensPesagem->text().toStdString(), motivo);
    EXPECT_FALSE(frm.btnAtivar->isHidden());
    EXPECT_TRUE(frm.btnDesativar->isHidden());
    EXPECT_TRUE(frm.cmbBalanca->isEnabled());
}

// The lamp, the toolbar and the last reading tell one story: a good reading
// stays good while each request opens the same port again, and a reading
// from before a deactivation is shown as old.
TEST_F(ActivationStatus, LampAndLastReadingFollowThePortAcrossRequestsAndDeactivation) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    TfrmPrincipal& frm = Create();
    frm.MostrarAplicacao();
    FakeSerialLine::Current().SetReply(
        "\x02"
        "02500\x03");
    const QColor lime(0, 255, 0), red(255, 0, 0);

    // Initialising and then reading is what one web request does, here on the worker's thread. The
    // reply "02500" is a good weight and turns the lamp lime.
    NoTrabalhador([&] {
        frm.InicializarBalanca(true);
        frm.LerPeso();
    });
    EXPECT_EQ(frm.Shape1->Cor(), lime);
    // the next request opens the port again before it reads
    NoTrabalhador([&] { frm.InicializarBalanca(true); });
    // Opening the port again alone would give "aguardando leitura" and a yellow lamp. Since a good
    // reading is already on show, the lamp must stay lime, or it would flicker with each request.
    EXPECT_EQ(frm.Shape1->Cor(), lime) << frm.lbConectada->text().toStdString();
    EXPECT_EQ(frm.lbMensPesagem->text(), "Leitura OK!");
    EXPECT_TRUE(frm.sttPeso->isEnabled());

    Clicar(frm.btnDesativar);
    EXPECT_EQ(frm.Shape1->Cor(), red);
    // Deactivating keeps the last weight on screen but disables its label, and the message says
    // that the reading is old, so 2,500 cannot be taken for a current weight.
    EXPECT_EQ(frm.sttPeso->text(), "2,500");
    EXPECT_FALSE(frm.sttPeso->isEnabled()) << "an old reading looks faded";
    EXPECT_EQ(frm.lbMensPesagem->text(), "Leitura anterior à última ativação/desativação");

    // a reading while the port is closed (as a detection reads) is not the
    // active scale's: the lamp stays red
    NoTrabalhador([&] { frm.LerPeso(); });
    EXPECT_EQ(frm.Shape1->Cor(), red);
    EXPECT_EQ(frm.lbConectada->text(), "Balança Desconectada");
    // The message names the state in which the reading was made, in place of the usual "Leitura
    // OK!", though the scale answered as before.
    EXPECT_EQ(frm.lbMensPesagem->text(), "Leitura feita com a balança desativada");
}

TEST_F(ActivationStatus, WeightShowsThreeDecimalsBeforeTheFirstReadingToo) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    TfrmPrincipal& frm = Create();
    frm.MostrarAplicacao();
    // The weight has the decimal comma and three places from the start, the form that a request's
    // reading gives it later.
    EXPECT_EQ(frm.sttPeso->text(), "0,000");
    EXPECT_EQ(frm.lbConectada->text(), "Porta aberta, aguardando leitura");
}

TEST_F(ActivationStatus, MissingModelOrPortStopsQuietlyWithTheButtonsAsMade) {
    struct Case {
        const char* settings;
        const char* logLine;
    };
    // Both rows lack something that activation needs, a model or a port. It stops with a debug
    // line before any opening, so the fake line counts no opens at all.
    const Case cases[] = {
        {"ModeloBalanca=Nenhum\r\nPortaSerialBalanca=COM5\r\n",
         "APP DEBUG   - TfrmPrincipal - InicializarBalanca - Selecione um modelo de balança"},
        {"ModeloBalanca=Filizola\r\nPortaSerialBalanca=\r\n",
         "APP DEBUG   - TfrmPrincipal - InicializarBalanca - Selecione uma Porta Serial da balança"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        LoadSettings(c.settings);
        TfrmPrincipal& frm = Create();
        EXPECT_NE(LogText().find(c.logLine), std::string::npos);
        EXPECT_EQ(FakeSerialLine::Current().opens, 0);
        // Neither button is hidden, because the attempt ended before anything switched them. This
        // differs from a port that fails to open, where "Desativar" is hidden.
        EXPECT_FALSE(frm.btnAtivar->isHidden());
        EXPECT_FALSE(frm.btnDesativar->isHidden());
        EXPECT_TRUE(frm.cmbBalanca->isEnabled());
        EXPECT_EQ(frm.lbConectada->text(), "Balança Desconectada");
    }
}

TEST_F(ActivationStatus, ReadingHandlerShowsEachResultWithItsTextAndLogLine) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    TfrmPrincipal& frm = Create();
    struct Case {
        std::string reply;
        bool answers;
        const char* weight;
        const char* message;
        const char* logLine;  // nullptr: no line of the handler
    };
    // Digits without a point carry three decimals: "01500" is 1,500. Runs of I, N and S give the
    // codes -1, -2 and -10, and silence gives -9. A reply with its own point is taken as written,
    // so "-0.400" is -0,400 and gets the text for no weight, while -5 is a code without a text of
    // its own and writes no line.
    const Case cases[] = {
        {"\x02"
         "01500\x03",
         true, "1,500", "Leitura OK!", "Leitura OK! Peso: 1,500"},
        {"\x02"
         "00000\x03",
         true, "0,000", "TimeOut! Coloque o produto sobre a Balança!", "TimeOut! Coloque o produto sobre a Balança!"},
        {"IIIII", true, "-1,000", "Peso Instavel! Tente Nova Leitura", "Peso Instavel! Tente Nova Leitura!"},
        {"NNNNN", true, "-2,000", "Peso Negativo!", "Peso Negativo!"},
        {"", false, "-9,000", "Erro de Comunicação com  a Balança!", "Erro de Comunicação com  a Balança!"},
        {"SSSSS", true, "-10,000", "Sobrepeso!", "Sobrepeso!"},
        {"\x02-0.400\x03", true, "-0,400", "TimeOut! Coloque o produto sobre a Balança!",
         "TimeOut! Coloque o produto sobre a Balança!"},
        {"\x02-5.000\x03", true, "-5,000", "Leitura sem peso (código -5)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        FakeSerialLine::Current().SetReply(c.reply, c.answers);
        frm.lbMensPesagem->setText("antes");
        TLogTxt::ForgetRepeatsForTesting();  // two cases log the same line
        // The log grows through the whole test, so only the part added after this point is
        // searched for the row's line.
        const size_t logBefore = LogText().size();
        NoTrabalhador([&] { frm.LerPeso(); });
        EXPECT_EQ(frm.sttPeso->text().toStdString(), c.weight);
        EXPECT_EQ(frm.lbMensPesagem->text().toStdString(), c.message);
        EXPECT_EQ(frm.lbDataPesagem->text().toStdString(), "Data/Hora: " + DateTimeToStr(clock_.Now()));
        const std::string newLog = LogText().substr(logBefore);
        // Where no line is expected, the handler's name must be absent from the new part
        // altogether, not just the text of the message.
        if (c.logLine) {
            EXPECT_NE(
                newLog.find(std::string("APP DEBUG   - QuembaBalanca TfrmPrincipal.Balanca1LePeso - ") + c.logLine),
                std::string::npos)
                << newLog;
        } else {
            EXPECT_EQ(newLog.find("Balanca1LePeso"), std::string::npos) << newLog;
        }
    }
}

TEST_F(ActivationStatus, TimeOutTextDecidesHowLongAReadingWaits) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    TfrmPrincipal& frm = Create();
    FakeSerialLine::Current().SetReply("IIIII");  // unstable: the reading repeats until its time is up
    struct Case {
        const char* text;
        int expectedMs;
    };
    // The field holds seconds: "2" waits 2000 ms. An empty field and the far too large "9999999"
    // both fall back to 3000 ms, while "0" is a value of its own and means no waiting.
    for (const Case& c : {Case{"", 3000}, Case{"2", 2000}, Case{"0", 0}, Case{"9999999", 3000}}) {
        SCOPED_TRACE(c.text);
        frm.edtTimeOut->setText(c.text);
        // Clears the record of earlier traffic, so that Requests below counts this reading alone.
        FakeSerialLine::Current().ForgetEvents();
        const DateTime start = clock_.Now();
        double peso = 0;
        NoTrabalhador([&] { peso = frm.LerPeso(); });
        // The result is -1 in each row, even for "0", where the scale is not asked at all.
        EXPECT_EQ(peso, -1);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - start).count();
        EXPECT_GE(waited, c.expectedMs);
        // The time is checked between requests, so a reading may run somewhat past its limit; the
        // margin allows for that but still tells 2000 from 3000 by the lower bound.
        EXPECT_LT(waited, c.expectedMs + 1500);
        if (c.expectedMs == 0) {
            EXPECT_EQ(FakeSerialLine::Current().Requests(), 0);
        }
    }
}

TEST_F(ActivationStatus, TestarPesoShowsTheGeneralFormatWhereARequestShowsThreeDecimals) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\nTimeOutBalanca=1\r\n");
    TfrmPrincipal& frm = Create();
    FakeSerialLine::Current().SetReply(
        "\x02"
        "01500\x03");

    // The button shows the weight in general format, without trailing zeros, so 1.5 appears as
    // "1,5" on screen and in the log. The same reply read through a request appears as "1,500"
    // below.
    Clicar(frm.btnPeso);
    EXPECT_EQ(frm.sttPeso->text(), "1,5");
    EXPECT_EQ(frm.lbMensPesagem->text(), "Leitura OK!");
    EXPECT_NE(LogText().find("USER ACTION - Testar Peso: 1,5"), std::string::npos);
    EXPECT_EQ(frm.lbConectada->text(), "Balança Conectada");

    // what a web request runs, on the service's worker
    double peso = 0;
    NoTrabalhador([&] {
        frm.InicializarBalanca(true);
        peso = frm.LerPeso();
    });
    EXPECT_EQ(peso, 1.5);
    EXPECT_EQ(frm.sttPeso->text(), "1,500");
}

TEST_F(ActivationStatus, ErrorOfTheParametersEndsTheClickInTheErrorBox) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM5\r\n");
    TfrmPrincipal& frm = Create();
    // With nothing selected the data bits are an empty text, and turning that into a number raises
    // the error expected below.
    frm.cmbDataBits->setCurrentIndex(-1);
    frm.ToolButton1->click();
    // Boxes from the steps before are dropped, so the count below belongs to the click on "Testar
    // Peso" alone.
    dialogs_.caixas.clear();
    Clicar(frm.btnPeso);
    ASSERT_EQ(dialogs_.caixas.size(), 1u);
    EXPECT_EQ(dialogs_.caixas[0].legenda, "Erro");
    EXPECT_EQ(dialogs_.caixas[0].texto, "'' is not a valid integer value");
    // The click ends at the error, before the point where it would log a weight.
    EXPECT_EQ(LogText().find("Testar Peso:"), std::string::npos);
}

}  // namespace
}  // namespace qb::test
