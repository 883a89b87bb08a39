// The configuration screen on Windows' own window system (Qt's "windows"
// platform, under Wine on a virtual X display): the window is shown, the
// model and the port are chosen with the keyboard and the mouse, "Salvar" is
// clicked and its real message box answered; the settings file beside the
// executable then holds the choices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/sessao.h"
#include "app/util.h"
#include "scale/weighing_service.h"
#include "ui/app_shell.h"
#include "ui/frm_principal.h"
#include "web/weight_server.h"

namespace qb::ui {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Serves the event loop until pred holds or the deadline passes.
bool SpinUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Answers every message box that opens with its default button (OK) and
// keeps its text, as a user reading it would.
class MessageBoxReader : public QObject {
public:
    MessageBoxReader() {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            texts.push_back(box->text().toStdString());
            QAbstractButton* ok = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        timer_.start();
    }
    std::vector<std::string> texts;

private:
    QTimer timer_;
};

class ConfigurationScreenOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        settingsFile_ = std::filesystem::u8path(TUtil::GetBalancaDir() + NOME_INI_CONF);
        std::filesystem::remove(settingsFile_);
        Sessao.Clear();
        Sessao.BuscaConfiguracoesIni();
        Sessao.Identificador = "WINE1";
    }
    void TearDown() override { Sessao.Clear(); }

    std::filesystem::path settingsFile_;
};

TEST_F(ConfigurationScreenOnWindows, ChosenModelAndPortAreSavedToTheSettingsFile) {
    ASSERT_EQ(QGuiApplication::platformName(), "windows");
    scale::WeighingService servico;
    web::WeightServer servidor(servico, 0);  // any free port: the program's own may be in use
    TfrmPrincipalDeps deps;
    deps.servico = &servico;
    deps.servidor = &servidor;
    TfrmPrincipal frm(deps);
    MessageBoxReader boxes;
    ASSERT_TRUE(frm.FormCreate());
    frm.MostrarAplicacao();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm, 10000));

    // The scale is off while its settings change.
    QTest::mouseClick(frm.btnDesativar, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return !frm.TrabalhoDaBalancaEmCurso(); }, std::chrono::seconds(15)));
    frm.PageControl1->setCurrentWidget(frm.TabConfBalanca);
    ASSERT_TRUE(
        SpinUntil([&] { return frm.cmbBalanca->isVisible() && frm.cmbBalanca->isEnabled(); }, std::chrono::seconds(5)));

    // The model with the keyboard: typing its name selects it in the list.
    frm.cmbBalanca->setFocus();
    QTest::keyClicks(frm.cmbBalanca, "Filizola");
    ASSERT_EQ(frm.cmbBalanca->currentText().toStdString(), "Filizola");

    // The port: COM5, the simulated scale of the test prefix, typed into the
    // editable list.
    frm.cmbPortaSerial->setFocus();
    frm.cmbPortaSerial->lineEdit()->selectAll();
    QTest::keyClicks(frm.cmbPortaSerial, "COM5");
    ASSERT_EQ(frm.cmbPortaSerial->currentText().toStdString(), "COM5");

    QTest::mouseClick(frm.ToolButton1, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return !boxes.texts.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(boxes.texts.back(), "As configurações foram salvas com sucesso e serão aplicadas!");

    const std::string settings = ReadFile(settingsFile_);
    EXPECT_NE(settings.find("ModeloBalanca=Filizola"), std::string::npos) << settings;
    EXPECT_NE(settings.find("PortaSerialBalanca=COM5"), std::string::npos) << settings;
    EXPECT_EQ(Sessao.ModeloBalanca, "Filizola");
    EXPECT_EQ(Sessao.PortaSerialBalanca, "COM5");
    EncerrarServicos(servico, servidor);
}

}  // namespace
}  // namespace qb::ui

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
