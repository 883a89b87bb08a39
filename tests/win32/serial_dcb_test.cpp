// The DCB that the serial layer gives a COM port for each handshake, as
// built and as the port reports it back (GetCommState). Under Wine the port
// is the scale simulator's pseudo-terminal (scripts/test-wine.sh, COM5).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "platform/serial_device.h"
#include "platform/win32/serial_dcb_win32.h"
#include "platform/win32/wide_text.h"

namespace qb::test {
namespace {

using platform::SerialLineSettings;
using platform::THandShake;

struct Esperado {
    THandShake handShake;
    const char* nome;
    bool ctsFlow;      // CTS holds the output
    DWORD rtsControl;  // RTS raised, or handed to the driver
    bool xonXoff;      // software flow control both ways
};

// DTR is raised and DSR never holds the output, whatever the handshake.
const Esperado kHandshakes[] = {
    {THandShake::hsNenhum, "Nenhum", false, RTS_CONTROL_ENABLE, false},
    {THandShake::hsXON_XOFF, "XON/XOFF", false, RTS_CONTROL_ENABLE, true},
    {THandShake::hsRTS_CTS, "RTS/CTS", true, RTS_CONTROL_HANDSHAKE, false},
    {THandShake::hsDTR_DSR, "DTR/DSR", false, RTS_CONTROL_ENABLE, false},
};

TEST(SerialDcb, EachHandshakeSetsOnlyItsOwnFlowControl) {
    for (const auto& e : kHandshakes) {
        SCOPED_TRACE(e.nome);
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        dcb.fOutxDsrFlow = TRUE;  // whatever the port had before is replaced
        dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
        dcb.fDsrSensitivity = TRUE;
        SerialLineSettings settings;
        settings.handShake = e.handShake;
        platform::win32::FillDcb(dcb, settings);
        EXPECT_FALSE(dcb.fOutxDsrFlow);
        EXPECT_FALSE(dcb.fDsrSensitivity);
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
        EXPECT_EQ(static_cast<bool>(dcb.fOutxCtsFlow), e.ctsFlow);
        EXPECT_EQ(dcb.fRtsControl, e.rtsControl);
        EXPECT_EQ(static_cast<bool>(dcb.fOutX), e.xonXoff);
        EXPECT_EQ(static_cast<bool>(dcb.fInX), e.xonXoff);
        EXPECT_TRUE(dcb.fBinary);
        EXPECT_EQ(dcb.BaudRate, 9600u);
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, NOPARITY);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    }
}

// The DCB of the port after the device layer opened it with the handshake and
// closed it again (the port keeps its settings; a second opener is refused on
// Windows while the device holds it).
DCB DcbLeftOn(const std::string& port, THandShake handShake) {
    platform::TSerialDevice device;
    device.SetPorta(port);
    device.SetBaud(4800);
    device.SetStop(platform::TSerialStop::s2);
    device.SetHandShake(handShake);
    try {
        device.Ativar();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "opening: " << e.what();
    }
    device.Desativar();
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    HANDLE h = CreateFileW((L"\\\\.\\" + platform::win32::Widen(port)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (h == INVALID_HANDLE_VALUE) return dcb;
    EXPECT_TRUE(GetCommState(h, &dcb)) << "error " << GetLastError();
    CloseHandle(h);
    return dcb;
}

TEST(SerialDcb, ThePortReportsTheLineSettingsOfEachHandshake) {
    const char* port = std::getenv("QB_TEST_COM_PORT");
    if (port == nullptr || *port == '\0')
        GTEST_SKIP() << "QB_TEST_COM_PORT names no COM port (scripts/test-wine.sh sets it)";
    for (const auto& e : kHandshakes) {
        SCOPED_TRACE(e.nome);
        const DCB dcb = DcbLeftOn(port, e.handShake);
        EXPECT_EQ(dcb.BaudRate, 4800u);
        EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
        EXPECT_FALSE(dcb.fOutxDsrFlow);
        EXPECT_NE(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_HANDSHAKE));
        EXPECT_EQ(static_cast<bool>(dcb.fOutxCtsFlow), e.ctsFlow);
        EXPECT_EQ(static_cast<bool>(dcb.fOutX), e.xonXoff);
        EXPECT_EQ(static_cast<bool>(dcb.fInX), e.xonXoff);
    }
    DcbLeftOn(port, THandShake::hsNenhum);  // the simulator's usual line for the tests after this one
}

}  // namespace
}  // namespace qb::test
