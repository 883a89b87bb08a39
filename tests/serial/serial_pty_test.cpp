// The POSIX port on real pseudo-terminals made by the scale simulator.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/serial_device.h"
#include "sim_client.h"
#include "error_of.h"

namespace qb::platform {
namespace {

using qb::test::ScaleSimulator;

using qb::test::ErrorOf;

// The line settings of a terminal, read through a descriptor of our own.
termios SettingsOf(const std::string& path) {
    // Line settings belong to the terminal and not to a descriptor, so this second descriptor sees
    // what the device has set. O_NOCTTY keeps the terminal from becoming the controlling one of
    // the test process.
    termios t{};
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    tcgetattr(fd, &t);
    close(fd);
    return t;
}

// A terminal in its usual cooked mode, as a user's own terminal is: a
// pseudo-terminal pair whose slave end stays open here.
struct CookedTerminal {
    CookedTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        // The slave end can be opened only after grantpt and unlockpt have been called on the
        // master.
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        path = ptsname(master);
        // This descriptor stays open for the whole test, so the device's close is not the last one
        // on the terminal.
        slave = open(path.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        termios t{};
        tcgetattr(slave, &t);
        // The cooked flags are set explicitly, so that raw mode differs from them whatever the
        // system's defaults are.
        t.c_lflag |= ICANON | ECHO | ISIG;
        t.c_oflag |= OPOST;
        // The speed differs from the 9600 that the test gives the device; otherwise a speed that
        // was not restored would go unnoticed.
        cfsetspeed(&t, B38400);
        tcsetattr(slave, TCSANOW, &t);
    }
    ~CookedTerminal() {
        close(slave);
        close(master);
    }
    int master = -1, slave = -1;
    std::string path;
};

TEST(SerialPtyTest, ClosingThePortGivesTheTerminalItsOwnSettingsBack) {
    CookedTerminal terminal;
    const termios before = SettingsOf(terminal.path);
    TSerialDevice dev;
    dev.SetPorta(terminal.path);
    dev.SetBaud(9600);
    dev.Ativar();
    const termios raw = SettingsOf(terminal.path);
    // Shows that opening did change the terminal; without this, equal settings before and after
    // would prove nothing.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    dev.Desativar();
    const termios after = SettingsOf(terminal.path);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_NE(after.c_lflag & ICANON, 0u);
}

TEST(SerialPtyTest, ExchangesBytesWithTheScale) {
    ScaleSimulator sim("Filizola", {"--weight", "2.5"});
    TSerialDevice dev;
    dev.SetPorta(sim.Path());
    dev.Ativar();
    dev.Limpar();
    dev.EnviaString("\x05");
    // A read returns what has arrived so far, so the pieces are joined until the closing \x03.
    // Silence does not hang the loop, as a read without bytes raises the time-out error after two
    // seconds.
    std::string reply = dev.LeString(2000);
    // at line speed the frame may come in pieces
    while (reply.find('\x03') == std::string::npos) reply += dev.LeString(2000);
    // The weight travels as five digits with the last three as decimals: 2.5 is sent as "02500".
    EXPECT_EQ(reply,
              "\x02"
              "02500\x03");
    EXPECT_EQ(sim.Count(), 1);
}

TEST(SerialPtyTest, ASecondOpenerIsRefusedUntilTheFirstCloses) {
    ScaleSimulator sim("Filizola");
    TSerialDevice first, second;
    first.SetPorta(sim.Path());
    second.SetPorta(sim.Path());
    first.Ativar();
    const std::string error = ErrorOf([&] { second.Ativar(); });
    // Calling rfind with position 0 tests for a prefix. The words after the number are the
    // system's own, so they are shown on failure but not compared.
    EXPECT_EQ(error.rfind("Communication error 16: ", 0), 0u) << error;
    EXPECT_FALSE(second.Ativo());
    first.Desativar();
    EXPECT_NO_THROW(second.Ativar());
}

TEST(SerialPtyTest, PortNamesThatAreNoSerialPortOrDoNotExist) {
    // Two kinds of refusal: a well-formed serial name without a device is "não encontrada", while
    // a name that is no serial port is "não definida", even if the file exists, as /dev/null does.
    // "USB:../null" tries to leave the device directory and falls in the second group.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/ttyUSB97", "Porta /dev/ttyUSB97 não encontrada"},
        {"USB:ttyACM97", "Porta USB:ttyACM97 não encontrada"},
        {"COM9", "Porta não definida"},  // no COM ports on this system
        {"/etc/hostname", "Porta não definida"},
        {"/dev/null", "Porta não definida"},
        {"USB:../null", "Porta não definida"},
    };
    for (const auto& [name, message] : cases) {
        TSerialDevice dev;
        dev.SetPorta(name);
        EXPECT_EQ(ErrorOf([&] { dev.Ativar(); }), message) << name;
        EXPECT_FALSE(dev.Ativo());
    }
}

TEST(SerialPtyTest, ALinkToThePseudoTerminalIsAPort) {
    // The process id in the name keeps test runs going on at the same time from sharing a link.
    const std::string link =
        (std::filesystem::temp_directory_path() / ("qb_scale_link_" + std::to_string(getpid()))).string();
    {
        // The simulator lives in this inner block, so it has ended by the time the link is checked
        // below.
        ScaleSimulator sim("Toledo", {"--link", link});
        TSerialDevice dev;
        dev.SetPorta(link);
        ASSERT_NO_THROW(dev.Ativar());
        dev.EnviaString("\x05");
        EXPECT_FALSE(dev.LeString(2000).empty());
    }
    EXPECT_FALSE(std::filesystem::exists(link));  // the simulator removes its link
}

TEST(SerialPtyTest, LineSettingsAreAppliedWhenOpenAndAtOnceLater) {
    ScaleSimulator sim("Generica");
    TSerialDevice dev;
    dev.SetPorta(sim.Path());
    dev.SetBaud(19200);
    dev.SetData(7);
    dev.SetParity(TSerialParity::pEven);
    dev.Ativar();
    termios t = SettingsOf(sim.Path());
    // (a pseudo-terminal forces 8 data bits and no parity, so those two
    // cannot be seen here; the fake-port tests cover that they are passed on)
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));  // raw: bytes pass unchanged

    // From here on the port is open; each setter must change the terminal without a new Ativar, so
    // the settings are read again afterwards.
    dev.SetBaud(2400);
    dev.SetStop(TSerialStop::s2);
    dev.SetHandShake(THandShake::hsXON_XOFF);
    t = SettingsOf(sim.Path());
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_iflag & IXON);
}

TEST(SerialPtyTest, PortSearchOfThisMachineNamesSerialDevicesThenUsbAdaptersOnce) {
    std::vector<std::string> portas;
    TSerialDevice::AcharPortasSeriais(portas, 64);
    // The USB search appends to the same list, so this size marks where the serial names end and
    // the adapters begin.
    const size_t seriais = portas.size();
    TSerialDevice::AcharPortasUSB(portas);
    EXPECT_LE(seriais, 64u);
    // What is found depends on the machine, so only the form, order and uniqueness of the names
    // are checked; an empty list passes too.
    for (size_t i = 0; i < portas.size(); ++i) {
        const std::string& p = portas[i];
        EXPECT_EQ(std::count(portas.begin(), portas.end(), p), 1) << p;
        if (i < seriais)
            EXPECT_EQ(p.rfind("/dev/ttyS", 0), 0u) << p;
        else
            EXPECT_TRUE(p.rfind("/dev/serial/by-id/", 0) == 0 || p.rfind("/dev/serial/by-path/", 0) == 0 ||
                        p.rfind("/dev/ttyUSB", 0) == 0 || p.rfind("/dev/ttyACM", 0) == 0)
                << p;
    }
}

}  // namespace
}  // namespace qb::platform
