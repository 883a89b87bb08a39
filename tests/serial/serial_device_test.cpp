// Rules of the serial device layer, on a fake port.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_clock.h"
#include "base/errors.h"
#include "fake_serial_line.h"
#include "platform/serial_device.h"
#include "error_of.h"

namespace qb::platform {
namespace {

using qb::test::FakeSerialLine;

// Each test gets a fresh fake line and a device whose port factory opens ports on it. A test
// scripts the line through fields such as bursts, openError and refuseWrites, drives dev, then
// checks what reached the line. Several tests call Ativar without SetPorta, so they rely on the
// device starting with a port name: an empty one is refused.
class SerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        line = &FakeSerialLine::Reset();
        // The factory is in place before the test body runs, so Ativar opens a fake port and not a
        // real one.
        dev.SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
    }
    // Lets the test bodies write ErrorOf unqualified. The call inside needs its full name, as the
    // plain one would find this member again and recurse.
    std::string ErrorOf(const std::function<void()>& f) { return qb::test::ErrorOf(f); }
    FakeSerialLine* line = nullptr;
    TSerialDevice dev;
};

// Only names that begin with COM or LPT after trimming change case: "  com3 \t" becomes "COM3",
// while "\\.\com12" keeps its small letters because of its prefix.
TEST_F(SerialDeviceTest, PortNameIsTrimmedAndComOrLptUpperCased) {
    const std::pair<const char*, const char*> cases[] = {
        {"  com3 \t", "COM3"},
        {"lpt1", "LPT1"},
        {"\\\\.\\com12", "\\\\.\\com12"},
        {" /dev/ttyUSB0 ", "/dev/ttyUSB0"},
        {"USB:ttyACM0", "USB:ttyACM0"},
        {"", ""},
    };
    for (auto [given, kept] : cases) {
        dev.SetPorta(given);
        EXPECT_EQ(dev.Porta(), kept) << given;
    }
}

TEST_F(SerialDeviceTest, PortCannotChangeWhileOpenButTheSameNameIsAccepted) {
    dev.SetPorta("COM2");
    dev.Ativar();
    // The name is compared after trimming and upper-casing, so " com2" equals the open "COM2" and
    // is no change.
    EXPECT_NO_THROW(dev.SetPorta(" com2"));
    EXPECT_EQ(ErrorOf([&] { dev.SetPorta("COM3"); }), "Não é possível mudar a Porta com o Dispositivo Ativo");
    EXPECT_EQ(dev.Porta(), "COM2");
    dev.Desativar();
    dev.SetPorta("COM3");
    EXPECT_EQ(dev.Porta(), "COM3");
}

TEST_F(SerialDeviceTest, BaudAndDataOutsideTheirRangesAreRefusedWithTheUsualValues) {
    const std::string baudMsg =
        "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600";
    const std::string dataMsg =
        "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8";
    EXPECT_EQ(ErrorOf([&] { dev.SetBaud(49); }), baudMsg);
    EXPECT_EQ(ErrorOf([&] { dev.SetBaud(4000001); }), baudMsg);
    EXPECT_EQ(ErrorOf([&] { dev.SetData(4); }), dataMsg);
    EXPECT_EQ(ErrorOf([&] { dev.SetData(9); }), dataMsg);
    // A refused value leaves the earlier one in place; here these are still the defaults. The
    // limits themselves, 50, 4000000 and 5, are accepted below.
    EXPECT_EQ(dev.Baud(), 9600);
    EXPECT_EQ(dev.Data(), 8);
    dev.SetBaud(50);
    dev.SetBaud(4000000);
    dev.SetData(5);
    EXPECT_EQ(dev.Baud(), 4000000);
    EXPECT_EQ(dev.Data(), 5);
}

// Settings travel by two routes: those made before Ativar arrive with the opening, and each later
// setter passes its value to the port that is already open.
TEST_F(SerialDeviceTest, LineSettingsReachTheOpenPortAtOnceAndDefaultsRestoreThem) {
    dev.SetBaud(4800);
    dev.SetParity(TSerialParity::pEven);
    dev.Ativar();
    EXPECT_EQ(line->settings.baud, 4800);
    EXPECT_EQ(line->settings.parity, TSerialParity::pEven);
    dev.SetData(7);
    dev.SetStop(TSerialStop::s2);
    dev.SetHandShake(THandShake::hsRTS_CTS);
    EXPECT_EQ(line->settings.data, 7);
    EXPECT_EQ(line->settings.stop, TSerialStop::s2);
    EXPECT_EQ(line->settings.handShake, THandShake::hsRTS_CTS);
    dev.SetDefaultValues();
    EXPECT_EQ(line->settings.baud, 9600);
    EXPECT_EQ(line->settings.data, 8);
    EXPECT_EQ(line->settings.parity, TSerialParity::pNone);
    EXPECT_EQ(line->settings.stop, TSerialStop::s1);
    EXPECT_EQ(line->settings.handShake, THandShake::hsNenhum);
}

TEST_F(SerialDeviceTest, OpeningFailuresCarryTheirMessages) {
    dev.SetPorta("");
    EXPECT_EQ(ErrorOf([&] { dev.Ativar(); }), "Porta não definida");
    dev.SetPorta("COM9");
    // The text that the fake port fails with must come through unchanged, and the device must stay
    // inactive after it.
    line->openError = "Porta COM9 não encontrada";
    EXPECT_EQ(ErrorOf([&] { dev.Ativar(); }), "Porta COM9 não encontrada");
    EXPECT_FALSE(dev.Ativo());
}

// An empty name counts as having no device: calls return quietly, where a named but closed port
// raises error 9994 on a read, as the next test shows.
TEST_F(SerialDeviceTest, WithoutAPortNameNothingIsSentAndReadsAreEmpty) {
    dev.SetPorta("");
    EXPECT_NO_THROW(dev.Limpar());
    EXPECT_NO_THROW(dev.EnviaString("\x05"));
    EXPECT_EQ(dev.LeString(1000), "");
    EXPECT_EQ(line->Writes().size(), 0u);
}

TEST_F(SerialDeviceTest, ClosedPortAndSilenceRaiseTheLayerErrors) {
    dev.SetPorta("COM1");
    EXPECT_EQ(ErrorOf([&] { dev.LeString(10); }), "Communication error 9994: Instance not yet connected");
    dev.Ativar();
    EXPECT_EQ(ErrorOf([&] { dev.LeString(10); }), "Communication error 9997: Timeout during operation");
    EXPECT_EQ(ErrorOf([&] { dev.LeString(10, 0, "\r"); }), "Communication error 9997: Timeout during operation");
}

TEST_F(SerialDeviceTest, ReadReturnsWhatWaitsWithoutAssemblingFrames) {
    dev.Ativar();
    // Each burst is a group of bytes that arrives together. The literals are split because a hex
    // escape takes in every hex digit after it, so "\x0201" would be read as one character. The
    // first read ends in the middle of a frame, so joining the pieces is left to the caller.
    line->bursts = {
        "\x02"
        "01",
        "500\x03"};
    EXPECT_EQ(dev.LeString(100),
              "\x02"
              "01");
    EXPECT_EQ(dev.LeString(100), "500\x03");
}

TEST_F(SerialDeviceTest, LineReadKeepsTheBytesAfterTheTerminatorForTheNextRead) {
    dev.Ativar();
    // The first read takes "first" and keeps "sec"; the second joins it to "ond" and keeps
    // "third", the 5 bytes counted below.
    line->bursts = {"first\rsec", "ond\rthird"};
    EXPECT_EQ(dev.LeString(100, 0, "\r"), "first");
    EXPECT_EQ(dev.LeString(100, 0, "\r"), "second");
    EXPECT_EQ(dev.BytesParaLer(), 5);
    EXPECT_EQ(dev.LeString(100), "third");  // a plain read hands over what a line read kept
    line->incoming = "x\r";
    dev.Limpar();  // discards kept and waiting bytes alike
    EXPECT_EQ(dev.BytesParaLer(), 0);
}

TEST_F(SerialDeviceTest, CountedReadWaitsForAllTheBytes) {
    dev.Ativar();
    line->bursts = {"ab", "cd", "ef"};
    // Two bursts give four bytes, so the read must wait for the third, "ef"; it takes the "e" and
    // leaves "f" for the next read.
    EXPECT_EQ(dev.LeString(100, 5), "abcde");
    EXPECT_EQ(dev.LeString(100), "f");
}

// A device that sends one byte (never the terminator) every 100 ms on a fake
// clock, for a while.
class TricklingPort final : public ISerialPort {
public:
    // The device makes the port itself through Make, so the test cannot reach the instance; the
    // state is static for that reason. The clock must be set before the first wait, which uses it
    // unchecked.
    static inline qb::test::FakeClock* clock = nullptr;
    static inline int left = 0;
    static inline std::string waiting;
    static std::unique_ptr<ISerialPort> Make(const std::string&) { return std::make_unique<TricklingPort>(); }
    void Open(const SerialLineSettings&) override {}
    void Configure(const SerialLineSettings&) override {}
    void Close() noexcept override {}
    void Purge() override { waiting.clear(); }
    int Write(const char*, int size, int) override { return size; }
    int BytesWaiting() override { return static_cast<int>(waiting.size()); }
    // Time passes only here. A wait of 1000 ms moves the clock by 100 and brings one byte; a wait
    // of 60 ms moves it by 60 and brings none. Once no bytes are left, the whole wait passes.
    bool WaitForBytes(int timeoutMs) override {
        clock->Advance(Milliseconds(left > 0 ? std::min(100, timeoutMs) : timeoutMs));
        if (left > 0 && timeoutMs >= 100) {
            --left;
            waiting += 'x';
        }
        return !waiting.empty();
    }
    std::string Read(int maxBytes) override {
        std::string out = waiting.substr(0, static_cast<size_t>(maxBytes));
        waiting.erase(0, out.size());
        return out;
    }
};

TEST_F(SerialDeviceTest, LineAndCountedReadsEndAtTheirTimeOutWhileBytesTrickleIn) {
    qb::test::FakeClock clock;
    TricklingPort::clock = &clock;
    dev.SetPortFactoryForTesting(&TricklingPort::Make);
    dev.SetClock(&clock);
    dev.Ativar();
    // Zero stands for the line read, whose "\r" is not sent; 50 stands for the counted read, which
    // gets about ten bytes in its second.
    for (int byteCount : {0, 50}) {
        SCOPED_TRACE(byteCount);
        TricklingPort::left = 100;  // ten seconds of bytes
        const auto antes = clock.ElapsedMs();
        EXPECT_EQ(ErrorOf([&] { dev.LeString(1000, byteCount, byteCount == 0 ? "\r" : ""); }),
                  "Communication error 9997: Timeout during operation");
        EXPECT_GE(clock.ElapsedMs() - antes, 1000);
        // A time-out that began again with each byte would last for the ten seconds of trickling.
        // The extra 100 ms allow for one more wait step.
        EXPECT_LE(clock.ElapsedMs() - antes, 1100);
        dev.Limpar();
    }
    // The device is a fixture member and outlives the local clock, so the port is closed while
    // that clock still exists.
    dev.Desativar();
}

TEST_F(SerialDeviceTest, WriteGivesUpAfterTenAttemptsThatSendNothing) {
    dev.SetPorta("COM4");
    dev.Ativar();
    // Nine refusals leave the tenth attempt to deliver the byte; ten use up every attempt and
    // raise the error.
    line->refuseWrites = 9;
    EXPECT_NO_THROW(dev.EnviaString("\x05"));
    EXPECT_EQ(line->Written(), "\x05");
    line->refuseWrites = 10;
    EXPECT_EQ(ErrorOf([&] { dev.EnviaString("\x05"); }), "Erro ao enviar dados para a porta: COM4");
}

TEST_F(SerialDeviceTest, OpenAndCloseAreIdempotent) {
    dev.Ativar();
    dev.Ativar();
    EXPECT_EQ(line->opens, 1);
    EXPECT_EQ(line->Purges(), 1);  // anything pending is discarded on opening
    dev.Desativar();
    dev.Desativar();
    EXPECT_EQ(line->closes, 1);
    EXPECT_FALSE(dev.Ativo());
}

}  // namespace
}  // namespace qb::platform
