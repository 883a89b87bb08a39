// The port search on a fake device tree, in the order the configuration
// screen runs it: one list, the serial ports first, then the USB adapters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/serial_ports_posix.h"
#include "platform/serial_device.h"

namespace qb::platform {
namespace {

namespace fs = std::filesystem;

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
    // A UART the kernel found: a bound driver and a port type (0: no hardware).
    void Uart(const std::string& name, int type) {
        fs::create_directories(root / "tty" / name / "device" / "driver");
        std::ofstream(root / "tty" / name / "type") << type << "\n";
    }
    std::string Dev(const std::string& name) const { return (root / "dev" / name).string(); }

    fs::path root;
};

TEST_F(PortSearch, SerialPortsInNumberOrderThenUsbAdaptersInOneList) {
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyS3", "ttyUSB1", "ttyUSB0", "ttyACM0", "ttySX",
                             "tty5", "console"})
        Device(name);
    Uart("ttyS0", 4);
    Uart("ttyS3", 4);
    Uart("ttyS10", 4);
    Uart("ttyS2", 0);  // a node without hardware behind it
    // ttyS1: no driver bound

    std::vector<std::string> portas;  // as the configuration screen does it
    TSerialDevice::AcharPortasSeriais(portas, 64);
    TSerialDevice::AcharPortasUSB(portas);

    const std::vector<std::string> esperado = {Dev("ttyS0"),   Dev("ttyS3"),  Dev("ttyS10"),
                                               Dev("ttyUSB0"), Dev("ttyUSB1"), Dev("ttyACM0"),
                                               "USB:ttyUSB0",  "USB:ttyUSB1",  "USB:ttyACM0"};
    EXPECT_EQ(portas, esperado);
}

TEST_F(PortSearch, BothSearchesKeepWhatTheListHoldsAndTheBoundCountsOnlyNewPorts) {
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0"}) Device(name);
    Uart("ttyS0", 4);
    Uart("ttyS1", 4);

    std::vector<std::string> portas = {"COM9"};
    TSerialDevice::AcharPortasSeriais(portas, 1);
    EXPECT_EQ(portas, (std::vector<std::string>{"COM9", Dev("ttyS0")}));
    TSerialDevice::AcharPortasUSB(portas);
    EXPECT_EQ(portas, (std::vector<std::string>{"COM9", Dev("ttyS0"), "USB:ttyUSB0"}));
    TSerialDevice::AcharPortasSeriais(portas, 0);
    EXPECT_EQ(portas.size(), 3u);
}

TEST_F(PortSearch, AnEmptyTreeAddsNothing) {
    std::vector<std::string> portas;
    TSerialDevice::AcharPortasSeriais(portas, 64);
    TSerialDevice::AcharPortasUSB(portas);
    EXPECT_TRUE(portas.empty());
}

}  // namespace
}  // namespace qb::platform
