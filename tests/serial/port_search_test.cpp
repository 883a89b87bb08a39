// The port search on a fake device tree, in the order the configuration
// screen runs it: one list, the serial ports first, then the USB adapters,
// each device once, under the name that survives a re-plug, and none that
// another program holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "error_of.h"
#include "platform/posix/serial_ports_posix.h"
#include "platform/serial_device.h"

namespace qb::platform {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal pair; the slave's path stands in for an adapter's node.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
        path_ = ptsname(master_);
    }
    ~Pty() { ::close(master_); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& path() const { return path_; }
    // What the device on the other end received, waiting up to a second.
    std::string Received() {
        std::string out;
        char buf[64];
        for (int i = 0; i < 100 && out.empty(); ++i) {
            const int flags = fcntl(master_, F_GETFL);
            fcntl(master_, F_SETFL, flags | O_NONBLOCK);
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                out.assign(buf, static_cast<size_t>(n));
            else
                usleep(10000);
        }
        return out;
    }

private:
    int master_ = -1;
    std::string path_;
};

class PortSearch : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("qb_port_search_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "dev");
        fs::create_directories(root / "tty");
        SetSerialDeviceFoldersForTesting({(root / "dev").string(), (root / "tty").string()});
    }
    void TearDown() override {
        SetSerialDeviceFoldersForTesting({});
        fs::remove_all(root);
    }

    void Device(const std::string& name) { std::ofstream(root / "dev" / name).put('\0'); }
    // A node that is a real terminal: a link to a pseudo-terminal.
    void Terminal(const std::string& name, const Pty& pty) { fs::create_symlink(pty.path(), root / "dev" / name); }
    // A UART the kernel found: a bound driver and a port type (0: no hardware).
    void Uart(const std::string& name, int type) {
        fs::create_directories(root / "tty" / name / "device" / "driver");
        std::ofstream(root / "tty" / name / "type") << type << "\n";
    }
    // udev's link to a node, relative as udev makes it ("../../ttyUSB0").
    std::string Link(const std::string& folder, const std::string& name, const std::string& node) {
        fs::create_directories(root / "dev" / "serial" / folder);
        fs::create_symlink("../../" + node, root / "dev" / "serial" / folder / name);
        return Dev("serial/" + folder + "/" + name);
    }
    std::string Dev(const std::string& name) const { return (root / "dev" / name).string(); }

    std::vector<std::string> Search() const {
        std::vector<std::string> portas;  // as the configuration screen does it
        TSerialDevice::AcharPortasSeriais(portas, 64);
        TSerialDevice::AcharPortasUSB(portas);
        return portas;
    }

    fs::path root;
};

TEST_F(PortSearch, SerialPortsInNumberOrderThenEachUsbAdapterOnceUnderItsStableName) {
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyS3", "ttyUSB1", "ttyUSB0", "ttyUSB2", "ttyACM0",
                             "ttySX", "tty5", "console"})
        Device(name);
    Uart("ttyS0", 4);
    Uart("ttyS3", 4);
    Uart("ttyS10", 4);
    Uart("ttyS2", 0);  // a node without hardware behind it
    // ttyS1: no driver bound
    // An adapter with a serial number has a by-id link (and a by-path one);
    // one without has only its USB socket's by-path link; ttyACM0 has none.
    const std::string ftdi = Link("by-id", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB1");
    Link("by-path", "pci-0000:00:14.0-usb-0:1:1.0-port0", "ttyUSB1");
    const std::string prolific = Link("by-path", "pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB0");
    // Two links for one adapter: the first name in order, every time.
    const std::string ch340 = Link("by-id", "usb-1a86_USB_Serial-if00-port0", "ttyUSB2");
    Link("by-id", "usb-1a86_USB_Serial-if00-port0-alias", "ttyUSB2");

    const std::vector<std::string> esperado = {Dev("ttyS0"), Dev("ttyS3"), Dev("ttyS10"), prolific,
                                               ftdi,         ch340,        Dev("ttyACM0")};
    EXPECT_EQ(Search(), esperado);
}

TEST_F(PortSearch, BothSearchesKeepWhatTheListHoldsAndAddNoDeviceTwice) {
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0"}) Device(name);
    Uart("ttyS0", 4);
    Uart("ttyS1", 4);

    std::vector<std::string> portas = {"COM9", Dev("ttyACM0")};
    TSerialDevice::AcharPortasSeriais(portas, 1);  // the bound counts only new ports
    EXPECT_EQ(portas, (std::vector<std::string>{"COM9", Dev("ttyACM0"), Dev("ttyS0")}));
    TSerialDevice::AcharPortasUSB(portas);
    EXPECT_EQ(portas, (std::vector<std::string>{"COM9", Dev("ttyACM0"), Dev("ttyS0"), Dev("ttyUSB0")}));
    TSerialDevice::AcharPortasSeriais(portas, 0);
    EXPECT_EQ(portas.size(), 4u);
}

TEST_F(PortSearch, AnEmptyTreeAddsNothing) { EXPECT_TRUE(Search().empty()); }

TEST_F(PortSearch, APortHeldByAnotherProgramIsLeftOutWithoutDisturbingItsHolder) {
    Pty uart, heldAdapter, freeAdapter;
    Terminal("ttyS0", uart);
    Uart("ttyS0", 4);
    Terminal("ttyUSB0", heldAdapter);
    Terminal("ttyUSB1", freeAdapter);
    const std::string held = Link("by-id", "usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
    const std::string free = Link("by-id", "usb-FTDI_FT232R_USB_UART_B2-if00-port0", "ttyUSB1");

    // Another copy of this program weighing on two of them: the device
    // layer's own exclusive lock, taken through the stable name and the node.
    TSerialDevice holder1, holder2;
    holder1.SetPorta(held);
    holder1.Ativar();
    holder2.SetPorta(Dev("ttyS0"));
    holder2.Ativar();

    EXPECT_EQ(Search(), (std::vector<std::string>{free}));

    // The holder keeps its port and its lock, and the line still works.
    ASSERT_TRUE(holder1.Ativo());
    holder1.EnviaString("ok");
    EXPECT_EQ(heldAdapter.Received(), "ok");
    TSerialDevice intruder;
    intruder.SetPorta(held);
    EXPECT_EQ(qb::test::ErrorOf([&] { intruder.Ativar(); }).rfind("Communication error 16: ", 0), 0u);

    // Let go, the ports are listed again; the search itself held nothing.
    holder1.Desativar();
    holder2.Desativar();
    EXPECT_EQ(Search(), (std::vector<std::string>{Dev("ttyS0"), held, free}));
    EXPECT_NO_THROW(intruder.Ativar());
}

}  // namespace
}  // namespace qb::platform
