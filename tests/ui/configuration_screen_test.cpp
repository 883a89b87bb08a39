// The configuration tab: defaults, settings to screen and back, the checks
// before "Ativar", the time-out rules.
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <memory>

#include "app/sessao.h"
#include "scale/balanca.h"
#include "ui_fixture.h"

namespace qb::test {
using namespace qb::ui;
namespace {

// Drives the program's main window through a test fixture and checks how the configuration tab
// loads, shows, validates and saves the scale settings. Saved settings, port search results and
// serial replies have to be in place before Create, because creating the window reads them and may
// already activate the scale. A test then works the widgets and compares message boxes, log,
// settings file and the shared Sessao with what the user should get. The last test also changes
// the style and font of the whole application and puts them back at its end.
std::string Text(QComboBox* combo) { return combo->currentText().toStdString(); }

using ConfigurationScreen = UiTest;

TEST_F(ConfigurationScreen, FreshInstallationShowsTheSettingsDefaultsAndAtivarAsksForAModel) {
    FreshSettings();
    TfrmPrincipal& frm = Create();

    // 36 entries mean indexes 0 to 35, so the spot checks below pin the order of the list, its
    // last entry included. It is an ASSERT because those checks make no sense on a shorter list.
    ASSERT_EQ(frm.cmbBalanca->count(), 36);
    EXPECT_EQ(frm.cmbBalanca->itemText(0), "Nenhum");
    EXPECT_EQ(frm.cmbBalanca->itemText(20), "Toledo9091_8530_8540");
    EXPECT_EQ(frm.cmbBalanca->itemText(30), "WeightechWT27R_ETH");
    EXPECT_EQ(frm.cmbBalanca->itemText(35), "UranoUDC");
    EXPECT_EQ(frm.cmbBalanca->currentIndex(), 0);
    EXPECT_EQ(Text(frm.cmbHandShaking), "Nenhum");
    EXPECT_EQ(Text(frm.cmbParity), "none");
    EXPECT_EQ(Text(frm.cmbStopBits), "s1");
    EXPECT_EQ(Text(frm.cmbDataBits), "8");
    EXPECT_EQ(Text(frm.cmbBaudRate), "9600");
    // No port is chosen on the user's behalf, although the search found three.
    EXPECT_EQ(Text(frm.cmbPortaSerial), "");
    EXPECT_EQ(frm.edtTimeOut->text(), "6");  // a first install can weigh
    EXPECT_FALSE(frm.chkGravarLog->isChecked());
    // isHidden tells whether the panel itself was hidden. isVisible would be false for any child
    // here, since the window has not been shown.
    EXPECT_TRUE(frm.pnlConfigAvancada->isHidden());
    EXPECT_EQ(frm.PageControl1->currentWidget(), frm.TabInfo);
    // the port search ran: its entries, in its order
    ASSERT_EQ(frm.cmbPortaSerial->count(), 3);
    EXPECT_EQ(frm.cmbPortaSerial->itemText(2), "USB:Balanca");

    // Model and port are both missing at this point, yet exactly one box appears: the model is
    // asked for first and the port check is not reached.
    Clicar(frm.btnAtivar);
    EXPECT_EQ(dialogs_.Textos(), std::vector<std::string>{"Selecione um modelo de balança"});
    // the refused click went no further
    EXPECT_EQ(LogText().find("Balança ativada!"), std::string::npos);
    EXPECT_EQ(FakeSerialLine::Current().opens, 0);
}

TEST_F(ConfigurationScreen, SavedTextsSelectTheirEntriesRegardlessOfCase) {
    struct Case {
        const char* key;
        const char* saved;
        // A pointer to member lets one table cover several lists. It is applied to the current
        // window in each round, as every round creates a new one.
        QComboBox* TfrmPrincipal::*list;
        int expected;  // -1: no selection
    };
    // Upper and lower case do not matter ("toledo" gives 2), but the whole text must match:
    // "Nenhuma" is not "Nenhum" and gives -1. An unknown value such as 9601 is not replaced by a
    // default. The empty text is a real entry of the stop bits list, at index 3.
    const Case cases[] = {
        {"ModeloBalanca", "toledo", &TfrmPrincipal::cmbBalanca, 2},
        {"ModeloBalanca", "Nenhuma", &TfrmPrincipal::cmbBalanca, -1},
        {"HandShakeBalanca", "rts/cts", &TfrmPrincipal::cmbHandShaking, 2},
        {"ParityBalanca", "EVEN", &TfrmPrincipal::cmbParity, 2},
        {"StopBitsBalanca", "", &TfrmPrincipal::cmbStopBits, 3},
        {"StopBitsBalanca", "s1,5", &TfrmPrincipal::cmbStopBits, 1},
        {"BaudRateBalanca", "9601", &TfrmPrincipal::cmbBaudRate, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.saved);
        LoadSettings(std::string(c.key) + "=" + c.saved + "\r\n");
        // FormCreate is left out so that only the two calls below run. The models go in first,
        // because a saved text can only select an entry that is already in the list.
        Create(/*runFormCreate=*/false);
        frm_->PreencherModelos();
        frm_->BuscarConfig();
        EXPECT_EQ(((*frm_).*(c.list))->currentIndex(), c.expected);
    }
}

TEST_F(ConfigurationScreen, SavedPortThatTheSearchDidNotFindIsStillShownAndUsed) {
    LoadSettings("ModeloBalanca=Filizola\r\nPortaSerialBalanca=COM9\r\nTimeOutBalanca=1\r\n");
    // The reply is set before Create, which already activates the scale. The literal is in two
    // pieces because a hex escape takes every hex digit after it: joined, \x02 would swallow the
    // 01500.
    FakeSerialLine::Current().SetReply(
        "\x02"
        "01500\x03");
    TfrmPrincipal& frm = Create();
    EXPECT_EQ(Text(frm.cmbPortaSerial), "COM9");
    // The saved port is shown as the text of the box without becoming a list entry, so code that
    // needs the port has to go by the text and not by the selected index.
    EXPECT_EQ(frm.cmbPortaSerial->findText("COM9"), -1);
    EXPECT_EQ(FakeSerialLine::Current().opens, 1);  // creation activated the scale on it
    EXPECT_EQ(frm.Balanca1().Porta(), "COM9");

    // the search button follows the panel: off while the scale is active
    EXPECT_FALSE(frm.btSearchPorts->isEnabled());
    Clicar(frm.btnDesativar);
    // a new search keeps the text and does not ask for a save
    portsFound_ = {"COM2"};
    frm.btSearchPorts->click();
    EXPECT_EQ(Text(frm.cmbPortaSerial), "COM9");
    // One entry means the new search replaced the earlier results instead of adding to them, and
    // did not add COM9 either.
    EXPECT_EQ(frm.cmbPortaSerial->count(), 1);
    // Refilling the list must not count as an edit by the user, or "Ativar" would demand a save
    // after every search.
    EXPECT_TRUE(frm.SalvouConfiguracoes());
}

TEST_F(ConfigurationScreen, SalvarWritesTheSettingsAndHidesTheAdvancedPanel) {
    FreshSettings();
    TfrmPrincipal& frm = Create();
    frm.show();
    frm.PageControl1->setCurrentWidget(frm.TabConfBalanca);
    frm.lbOpcoesAvancadasClick();
    // The panel starts hidden, so it has to be open here for the later check that saving hides it
    // to prove anything.
    ASSERT_FALSE(frm.pnlConfigAvancada->isHidden());

    frm.cmbBalanca->setCurrentText("Toledo2090");
    frm.cmbPortaSerial->setEditText("COM3");
    frm.cmbParity->setCurrentText("odd");
    // Index 3 is the empty entry, chosen to show that an empty value can be saved too.
    frm.cmbStopBits->setCurrentIndex(3);
    frm.edtTimeOut->setText("15");
    frm.chkGravarLog->setChecked(true);
    EXPECT_FALSE(frm.SalvouConfiguracoes());
    frm.ToolButton1->click();

    EXPECT_EQ(dialogs_.Textos(),
              std::vector<std::string>{"As configurações foram salvas com sucesso e serão aplicadas!"});
    EXPECT_TRUE(frm.pnlConfigAvancada->isHidden());
    EXPECT_TRUE(frm.SalvouConfiguracoes());
    const std::string file = SettingsText();
    // The baud rate was not touched above: saving writes the values left at their defaults as well
    // as the edited ones.
    for (const char* line : {"ModeloBalanca=Toledo2090", "PortaSerialBalanca=COM3", "ParityBalanca=odd",
                             "TimeOutBalanca=15", "GravaLogsExecucao=1", "BaudRateBalanca=9600"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
    // The line end is part of the searched text on purpose. Without it, "StopBitsBalanca=s1" would
    // match as well.
    EXPECT_NE(file.find("StopBitsBalanca=\r\n"), std::string::npos);
    // Saving also updates the settings in memory, where the time-out is a number, so no restart is
    // needed to see them.
    EXPECT_EQ(Sessao.TimeOutBalanca, 15);
    EXPECT_EQ(Sessao.ModeloBalanca, "Toledo2090");
}

TEST_F(ConfigurationScreen, SalvarRefusesATimeOutAbove20AndAnEmptyOne) {
    FreshSettings();
    TfrmPrincipal& frm = Create();
    frm.lbOpcoesAvancadasClick();
    // A valid change made next to the bad time-out. If a refused save stored part of the screen,
    // the model would give it away at the end of the test.
    frm.cmbBalanca->setCurrentText("Filizola");

    // 21 is the first value past the limit; 20 is still accepted.
    frm.edtTimeOut->setText("21");
    frm.ToolButton1->click();
    EXPECT_EQ(dialogs_.Textos(), std::vector<std::string>{"TimeOut não pode ser maior do que 20seg."});
    EXPECT_NE(LogText().find("APP MESSAGE - TimeOut não pode ser maior do que 20seg."), std::string::npos);

    // an empty field gets words, not the conversion's English, and a log line
    frm.edtTimeOut->setText("");
    frm.ToolButton1->click();
    EXPECT_EQ(dialogs_.Ultimo(), "Informe o tempo de espera, de 0 a 20 segundos");
    EXPECT_EQ(dialogs_.caixas.back().legenda, "Informação");
    EXPECT_NE(LogText().find("APP MESSAGE - Informe o tempo de espera, de 0 a 20 segundos"), std::string::npos);

    // nothing was saved either time; the panel stays open
    EXPECT_EQ(Sessao.ModeloBalanca, "Nenhum");
    // Even the key is missing from the file, so the refused save did not write a default either.
    EXPECT_EQ(SettingsText().find("ModeloBalanca"), std::string::npos);
    EXPECT_FALSE(frm.pnlConfigAvancada->isHidden());
    EXPECT_FALSE(frm.SalvouConfiguracoes());
}

TEST_F(ConfigurationScreen, UnknownSavedModelIsStoredEmptyAndThenAtivarAsksForASave) {
    LoadSettings("ModeloBalanca=Nenhuma\r\nPortaSerialBalanca=COM3\r\n");
    TfrmPrincipal& frm = Create();
    ASSERT_EQ(frm.cmbBalanca->currentIndex(), -1);
    // no model chosen, a port set: the start used the generic driver
    EXPECT_EQ(frm.Balanca1().Modelo(), static_cast<scale::TBalancaModelo>(-1));
    EXPECT_TRUE(frm.BalancaConectada());
    Clicar(frm.btnDesativar);
    // With no selection the current text of the list is empty, and that is what gets saved: the
    // unknown "Nenhuma" is lost from the settings.
    frm.ToolButton1->click();
    EXPECT_EQ(Sessao.ModeloBalanca, "");
    EXPECT_NE(SettingsText().find("ModeloBalanca=\r\n"), std::string::npos);

    // a list without selection passes the model check; the saved empty text does not
    Clicar(frm.btnAtivar);
    EXPECT_EQ(dialogs_.Ultimo(), "Salve as configurações antes de ativar a balança");
}

TEST_F(ConfigurationScreen, ValidationChecksComeInTheirOrder) {
    struct Case {
        const char* what;
        // A std::function, not a plain function pointer, because some cases capture the fixture to
        // call ConfigureAndSave.
        std::function<void(TfrmPrincipal&)> arrange;
        const char* message;
    };
    // Fresh settings lack both model and port, so each case shows which check wins: unsaved
    // changes, then the model, then the port. In the last case the screen has just been saved, but
    // with an empty model, and the request to save comes up again.
    const Case cases[] = {
        {"unsaved list change comes first, even with model Nenhum",
         [](TfrmPrincipal& f) { f.cmbParity->setCurrentText("odd"); },
         "Salve as configurações antes de ativar a balança"},
        {"unsaved time-out edit", [](TfrmPrincipal& f) { f.edtTimeOut->setText("5"); },
         "Salve as configurações antes de ativar a balança"},
        {"model Nenhum", [](TfrmPrincipal&) {}, "Selecione um modelo de balança"},
        {"toggling only the log box keeps the screen saved", [](TfrmPrincipal& f) { f.chkGravarLog->toggle(); },
         "Selecione um modelo de balança"},
        {"saved model without a port", [this](TfrmPrincipal&) { ConfigureAndSave("Filizola", ""); },
         "Selecione uma Porta Serial da balança"},
        {"port typed and saved while the model list has no selection",
         [this](TfrmPrincipal& f) {
             ConfigureAndSave("Filizola", "COM3");
             // This second save keeps COM3 and replaces Filizola with an empty model, so the port
             // check cannot be what stops the activation.
             f.cmbBalanca->setCurrentIndex(-1);
             f.ToolButton1->click();
         },
         "Salve as configurações antes de ativar a balança"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting afresh in each round keeps what ConfigureAndSave stored in one case out of the
        // next.
        FreshSettings();
        TfrmPrincipal& frm = Create();
        c.arrange(frm);
        // Saving during arrange shows a box of its own. It is dropped here so that the click can
        // be held to exactly one message.
        dialogs_.caixas.clear();
        Clicar(frm.btnAtivar);
        EXPECT_EQ(dialogs_.Textos(), std::vector<std::string>{c.message});
        EXPECT_TRUE(frm.btnAtivar->isEnabled());
        EXPECT_EQ(FakeSerialLine::Current().opens, 0);
    }
}

TEST_F(ConfigurationScreen, TimeOutFieldTakesDigitsOnlyAndChecksItsValueOnLeaving) {
    FreshSettings();
    TfrmPrincipal& frm = Create();
    frm.MostrarAplicacao();
    frm.PageControl1->setCurrentWidget(frm.TabConfBalanca);
    frm.ExibirOpcoesAvancadas();
    // Focus changes only reach the widgets of an active window. Without this wait, the checks on
    // leaving the field might never run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));

    frm.edtTimeOut->setFocus();
    frm.edtTimeOut->clear();
    // The letter, the minus sign and the space are dropped, leaving "21". That is over the limit,
    // but typing is not stopped: the range is checked on leaving the field.
    QTest::keyClicks(frm.edtTimeOut, "2a-1 ");
    EXPECT_EQ(frm.edtTimeOut->text(), "21");
    QTest::keyClick(frm.edtTimeOut, Qt::Key_Backspace);
    EXPECT_EQ(frm.edtTimeOut->text(), "2");

    struct Case {
        const char* text;
        std::vector<std::string> boxes;
        bool focusStays;
    };
    // Both ends of the range, 0 and 20, let the focus go without a box. 21 and the empty text each
    // show one box and keep the user in the field.
    const Case cases[] = {
        {"21", {"TimeOut não pode ser maior do que 20seg."}, true},
        {"20", {}, false},
        {"0", {}, false},
        {"", {"Informe o tempo de espera, de 0 a 20 segundos"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs_.caixas.clear();
        // After an accepted value the focus is on the data bits list, so each round has to bring
        // it back before it can leave again.
        frm.edtTimeOut->setFocus();
        frm.edtTimeOut->setText(c.text);
        frm.cmbDataBits->setFocus(Qt::TabFocusReason);
        // Lets work queued by the focus change run before the boxes and the focus are looked at.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs_.Textos(), c.boxes);
        EXPECT_EQ(frm.edtTimeOut->hasFocus(), c.focusStays);
    }
    // the window losing the focus is no leaving of the field
    frm.edtTimeOut->setFocus();
    // 30 would bring up the box if the check ran, so the empty list below really shows that it did
    // not.
    frm.edtTimeOut->setText("30");
    dialogs_.caixas.clear();
    frm.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs_.caixas.empty());
}

TEST_F(ConfigurationScreen, ByIdPortNamesShowWholeInAWiderPopup) {
    const std::string longo = "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0";
    portsFound_ = {"/dev/ttyS0", longo};
    TfrmPrincipal& frm = Create();
    frm.MostrarAplicacao();
    QAbstractItemView* popup = frm.cmbPortaSerial->view();
    // With eliding on, the view would shorten a long name with dots, and by-id names can differ
    // just in the part cut out.
    EXPECT_EQ(popup->textElideMode(), Qt::ElideNone);
    // The width is measured in the popup's own font, the one the entries are drawn with.
    EXPECT_GE(popup->minimumWidth(), popup->fontMetrics().horizontalAdvance(QString::fromStdString(longo)));
    EXPECT_GT(popup->minimumWidth(), frm.cmbPortaSerial->width()) << "the popup is wider than the box";
}

TEST_F(ConfigurationScreen, FieldsFollowActivationAndTheLinkTogglesThePanel) {
    FreshSettings();
    TfrmPrincipal& frm = Create();
    EXPECT_TRUE(frm.lbOpcoesAvancadas->font().underline());
    EXPECT_EQ(frm.lbOpcoesAvancadas->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(frm.lbOpcoesAvancadas->cursor().shape(), Qt::PointingHandCursor);

    frm.show();
    frm.PageControl1->setCurrentWidget(frm.TabConfBalanca);
    QTest::mouseClick(frm.lbOpcoesAvancadas, Qt::LeftButton);
    EXPECT_FALSE(frm.pnlConfigAvancada->isHidden());
    QTest::mouseClick(frm.lbOpcoesAvancadas, Qt::LeftButton);
    EXPECT_TRUE(frm.pnlConfigAvancada->isHidden());

    // Called directly, so the locking of the fields is tested without a scale or an open line.
    frm.DesabilitarCamposTela();
    // The element type is spelled out because the widgets are of different classes, from which no
    // common list type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             frm.cmbBalanca, frm.cmbBaudRate, frm.cmbParity, frm.cmbStopBits, frm.cmbPortaSerial, frm.cmbHandShaking,
             frm.cmbDataBits, frm.edtTimeOut, frm.chkGravarLog, frm.lbOpcoesAvancadas, frm.btSearchPorts})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    // a disabled link looks disabled: the style's grey, not the link's blue
    EXPECT_NE(frm.lbOpcoesAvancadas->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::blue));
    // a disabled link is inert
    QTest::mouseClick(frm.lbOpcoesAvancadas, Qt::LeftButton);
    // The panel was closed before the link was disabled, so a click that still worked would have
    // opened it.
    EXPECT_TRUE(frm.pnlConfigAvancada->isHidden());
    frm.HabilitarCamposTela();
    EXPECT_TRUE(frm.lbOpcoesAvancadas->isEnabled());
    EXPECT_TRUE(frm.edtTimeOut->isEnabled());
    QTest::mouseClick(frm.lbOpcoesAvancadas, Qt::LeftButton);
    // The same click opens the panel again, which shows that the disabling alone held it back
    // before.
    EXPECT_FALSE(frm.pnlConfigAvancada->isHidden());
}

}  // namespace
}  // namespace qb::test

// A tool button narrower than its style asks for cuts its caption short
// ("Tes...eso"): every big button must fit its caption in the styles the
// program meets, Windows' own frame being wider than Fusion's, also when the
// window's font is not the application's (the buttons must be measured in the
// font they are drawn with).
namespace qb::test {
using namespace qb::ui;
namespace {

TEST_F(ConfigurationScreen, EveryButtonCaptionFitsInEachStyle) {
    // The name is kept, not the pointer: setting a new style makes the application delete the old
    // style object.
    const QString original = QApplication::style()->name();
    const QFont originalFont = QApplication::font();
    // The application font is made far smaller than the window's, so a button measured in the
    // wrong one comes out too narrow and fails the width check.
    QFont tiny = originalFont;
    tiny.setPointSize(5);
    QApplication::setFont(tiny);
    // the window asks for a font this machine lacks and gets a wider one, as
    // Windows machines without it do
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans Mono"));
    for (const char* name : {"Fusion", "Windows"}) {
        std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(name)));
        ASSERT_TRUE(style) << name;
        QApplication::setStyle(style.release());  // the application owns it from here
        // The window of the round before has to go, so that the buttons checked are created and
        // measured under the new style.
        Destruir();
        auto& frm = Create();
        int checked = 0;
        for (auto* botao : frm.findChildren<QToolButton*>()) {
            // Only the big buttons, with the caption below the icon, are meant here; other tool
            // buttons are passed over.
            if (botao->toolButtonStyle() != Qt::ToolButtonTextUnderIcon) continue;
            ++checked;
            EXPECT_GE(botao->width(), botao->sizeHint().width()) << name << ": " << botao->text().toStdString();
        }
        // Guards against an empty pass: if the filter matched nothing, the loop would succeed
        // without checking a single button.
        EXPECT_GE(checked, 6) << name;
    }
    Destruir();
    // Style, font and substitution belong to the whole process. Left in place, they would change
    // the sizes seen by tests that run later.
    QApplication::setStyle(original);
    QApplication::setFont(originalFont);
    QFont::removeSubstitutions(QStringLiteral("Segoe UI"));
}

}  // namespace
}  // namespace qb::test
