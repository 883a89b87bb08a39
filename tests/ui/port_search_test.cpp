// The window's own port search, with no list handed in: the real device
// layer over a fake device tree gives the port box the serial ports, then the
// USB adapters, each once.
#include <QComboBox>
#include <QToolButton>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/serial_ports_posix.h"
#include "ui_fixture.h"

namespace qb::test {
using namespace qb::ui;
namespace {

namespace fs = std::filesystem;

class WindowPortSearch : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root_ = fs::temp_directory_path() / ("qb_window_ports_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0"}) {
            fs::create_directories(root_ / "dev");
            std::ofstream(root_ / "dev" / name).put('\0');
        }
        fs::create_directories(root_ / "tty" / "ttyS0" / "device" / "driver");  // a UART with hardware
        std::ofstream(root_ / "tty" / "ttyS0" / "type") << "4\n";
        platform::SetSerialDeviceFoldersForTesting({(root_ / "dev").string(), (root_ / "tty").string()});
    }
    void TearDown() override {
        platform::SetSerialDeviceFoldersForTesting({});
        fs::remove_all(root_);
        UiTest::TearDown();
    }

    std::vector<std::string> Entries(QComboBox* combo) const {
        std::vector<std::string> out;
        for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
        return out;
    }

    fs::path root_;
};

TEST_F(WindowPortSearch, SerialPortsThenUsbAdaptersFromTheRealSearch) {
    scale::WeighingService servico;
    web::WeightServer servidor(servico, 0);
    TfrmPrincipalDeps deps;  // no port list of the test's own: the window's search
    deps.servico = &servico;
    deps.servidor = &servidor;
    deps.dialogs = &dialogs_;
    deps.clock = &clock_;
    deps.updateDataPendo = [] { return true; };
    deps.abrirPasta = [](const std::string&) { return true; };
    deps.bandejaDisponivel = [] { return true; };
    TfrmPrincipal frm(deps);
    frm.cmbPortaSerial->setEditText("COM7");
    frm.btSearchPorts->click();

    const std::string dev = (root_ / "dev").string();
    const std::vector<std::string> esperado = {dev + "/ttyS0", dev + "/ttyUSB0", dev + "/ttyACM0"};
    EXPECT_EQ(Entries(frm.cmbPortaSerial), esperado);
    EXPECT_EQ(frm.cmbPortaSerial->currentText().toStdString(), "COM7");  // the typed port stays
}

}  // namespace
}  // namespace qb::test
