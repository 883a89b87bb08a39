// The serial device layer on a real COM port: Wine maps COMn to the scale
// simulator's pseudo-terminal (scripts/test-wine.sh starts the simulator as a
// Filizola scale weighing 1.234 kg and names the port in QB_TEST_COM_PORT;
// on Windows, point it at a COM port with such a scale).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/serial_device.h"
#include "scale/balanca.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

std::string SimulatorPort() {
    const char* port = std::getenv("QB_TEST_COM_PORT");
    return port != nullptr ? port : "";
}

#define REQUIRE_SIMULATOR(port)               \
    const std::string port = SimulatorPort(); \
    if (port.empty())                         \
    GTEST_SKIP() << "QB_TEST_COM_PORT names no COM port with a Filizola scale (scripts/test-wine.sh sets it)"

TEST(SerialCom, FilizolaWeightThroughTheComPort) {
    REQUIRE_SIMULATOR(port);
    scale::TBalanca balanca;
    balanca.SetModelo(scale::balFilizola);
    balanca.SetPorta(port);
    // Twice: the second weighing shows the port closes and opens again cleanly.
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(balanca.LePeso(3000), 1.234) << "pass " << i;
        EXPECT_FALSE(balanca.Ativo());
    }
}

TEST(SerialCom, PortIsExclusiveAndNamesAreNormalised) {
    REQUIRE_SIMULATOR(port);
    platform::TSerialDevice first;
    first.SetPorta("  " + std::string(1, static_cast<char>(std::tolower(port[0]))) + port.substr(1) + " ");
    EXPECT_EQ(first.Porta(), port);
    first.Ativar();
    platform::TSerialDevice second;
    second.SetPorta(port);
    bool secondOpened = false;
    try {
        second.Ativar();
        secondOpened = true;
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Communication error 5: ", 0), 0u) << e.what();
    }
    first.Desativar();
    if (secondOpened && RunningUnderWine()) {
        // Windows' serial driver refuses a second open (share mode 0);
        // Wine hands both callers the same pseudo-terminal.
        GTEST_SKIP() << "Wine does not make COM ports exclusive";
    }
    EXPECT_FALSE(secondOpened) << "a second open of " << port << " succeeded";
    EXPECT_NO_THROW(second.Ativar());  // free again once the first let go
}

TEST(SerialCom, ReplyAndSilenceOnTheWire) {
    REQUIRE_SIMULATOR(port);
    platform::TSerialDevice device;
    device.SetPorta(port);
    device.Ativar();
    device.Limpar();
    device.EnviaString("\x05");  // ENQ: the Filizola request
    const std::string reply = device.LeString(2000);
    EXPECT_NE(reply.find("01234"), std::string::npos) << reply;
    // Nothing more was asked: the next read times out with the device layer's message.
    try {
        device.LeString(300);
        ADD_FAILURE() << "read returned without data";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Communication error 9997: Timeout during operation");
    }
}

TEST(SerialCom, MissingAndUndefinedPorts) {
    platform::TSerialDevice device;
    device.SetPorta("COM63");  // no dosdevices link for it
    try {
        device.Ativar();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Porta COM63 não encontrada");
    }
    device.SetPorta("LPT1");
    try {
        device.Ativar();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Porta não definida");
    }
}

TEST(SerialCom, PortSearchFindsTheMappedPortOnly) {
    REQUIRE_SIMULATOR(port);
    std::vector<std::string> list;
    platform::TSerialDevice::AcharPortasSeriais(list, 64);
    EXPECT_NE(std::find(list.begin(), list.end(), port), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), "COM63"), list.end());
}

}  // namespace
}  // namespace qb::test
