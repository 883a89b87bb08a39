// Detection on ports that misbehave: a port that refuses some line settings,
// a port that pours bytes without end, a scale whose reading changes between
// the two asks, and port names that would write lines of their own into the
// block a technician pastes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "base/errors.h"
#include "platform/serial_port.h"
#include "scale/balanca.h"
#include "scale/detection/detect_command.h"
#include "scale/detection/scale_detector.h"

namespace qb::scale::detection {
namespace {

using platform::SerialLineSettings;

// What the port on the test's side does: refuse settings with 7 data bits, or
// answer ENQ at one setting, or pour bytes without end.
struct Line {
    std::mutex mutex;
    SerialLineSettings settings;
    LineSetting answersAt{19200, 8, platform::TSerialParity::pNone, platform::TSerialStop::s1};
    std::string reply;       // the answer to ENQ at answersAt
    std::string otherReply;  // when set, every second answer is this one
    int answers = 0;
    bool refuseSevenBits = false;
    bool pours = false;
    std::string waiting;
};

class TestPort final : public platform::ISerialPort {
public:
    explicit TestPort(std::shared_ptr<Line> line) : line_(std::move(line)) {}
    void Open(const SerialLineSettings& s) override { Configure(s); }
    void Configure(const SerialLineSettings& s) override {
        std::lock_guard lock(line_->mutex);
        if (line_->refuseSevenBits && s.data == 7) throw Error("Communication error 87: O parâmetro está incorreto.");
        line_->settings = s;
    }
    void Close() noexcept override {}
    void Purge() override {
        std::lock_guard lock(line_->mutex);
        line_->waiting.clear();
    }
    int Write(const char* data, int size, int) override {
        std::lock_guard lock(line_->mutex);
        const SerialLineSettings& s = line_->settings;
        const LineSetting& a = line_->answersAt;
        if (std::string(data, size).find('\x05') != std::string::npos && s.baud == a.baud && s.data == a.data &&
            s.parity == a.parity)
            line_->waiting +=
                !line_->otherReply.empty() && line_->answers++ % 2 == 1 ? line_->otherReply : line_->reply;
        return size;
    }
    int BytesWaiting() override {
        std::lock_guard lock(line_->mutex);
        return line_->pours ? 1024 : static_cast<int>(line_->waiting.size());
    }
    bool WaitForBytes(int) override { return BytesWaiting() > 0; }
    std::string Read(int maxBytes) override {
        std::lock_guard lock(line_->mutex);
        if (line_->pours) return std::string(static_cast<size_t>(std::min(maxBytes, 1024)), 'x');
        std::string out = line_->waiting.substr(0, static_cast<size_t>(maxBytes));
        line_->waiting.erase(0, out.size());
        return out;
    }

private:
    std::shared_ptr<Line> line_;
};

class DetectionBounds : public ::testing::Test {
protected:
    DetectionBounds() {
        balanca.Device().SetPortFactory([l = line](const std::string&) { return std::make_unique<TestPort>(l); });
        // a port of the test's own answers at once: short waits are enough
        options.listenMs = 50;
        options.replyMs = 50;
        options.quietMs = 10;
        options.replyCapMs = 200;
    }

    std::shared_ptr<Line> line = std::make_shared<Line>();
    TBalanca balanca;
    DetectionOptions options;
};

TEST_F(DetectionBounds, ASettingThePortRefusesIsSkippedAndTheSearchGoesOn) {
    line->refuseSevenBits = true;
    line->reply = "PESO L: 1.500kg\r\n";  // a Urano POP, at the last setting
    const DetectionResult r = DetectarBalanca(balanca, "COM7", options);
    ASSERT_TRUE(r.found) << r.error;
    EXPECT_EQ(r.model, balUranoPOP);
    EXPECT_EQ(r.line, line->answersAt);
    EXPECT_DOUBLE_EQ(r.weight, 1.5);
    const auto refused = std::count_if(r.tried.begin(), r.tried.end(), [](const std::string& t) {
        return t.find("recusada pela porta (Communication error 87") != std::string::npos;
    });
    EXPECT_EQ(refused, 3);  // the three settings with 7 data bits
}

TEST_F(DetectionBounds, AClaimHoldsOnlyWhenBothAsksReadTheSame) {
    line->reply = "PESO L: 1.500kg\r\n";
    line->otherReply = "PESO L: 2.000kg\r\n";
    options.lineSettings = {line->answersAt};
    const DetectionResult r = DetectarBalanca(balanca, "COM7", options);
    EXPECT_FALSE(r.found) << kModelNames[r.model];
    EXPECT_GE(line->answers, 2);

    line->otherReply.clear();
    EXPECT_TRUE(DetectarBalanca(balanca, "COM7", options).found);
}

TEST_F(DetectionBounds, APortThatTakesNoSettingCannotBeUsed) {
    line->refuseSevenBits = true;
    options.lineSettings = {CommonLineSettings()[3], CommonLineSettings()[4]};  // 7E1 only
    const DetectionResult r = DetectarBalanca(balanca, "COM7", options);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.error, "9600/7E1: Communication error 87: O parâmetro está incorreto.");
}

TEST_F(DetectionBounds, APortThatPoursBytesFillsAtMostFourKiBAListen) {
    line->pours = true;
    options.lineSettings = {CommonLineSettings()[0]};
    const DetectionResult r = DetectarBalanca(balanca, "COM7", options);
    EXPECT_FALSE(r.found);
    ASSERT_EQ(r.tried.size(), 1u);
    // "9600/8N1: escuta (4096 bytes) [ENQ] (4096 bytes) ..."
    std::istringstream words(r.tried.front());
    int replies = 0;
    for (std::string w, previous; words >> w; previous = w) {
        if (w != "bytes)") continue;
        ++replies;
        EXPECT_EQ(previous, "(4096") << r.tried.front();
    }
    EXPECT_GT(replies, 1) << r.tried.front();
}

TEST(DetectCommandArguments, APortNameWithAControlCharacterIsRefused) {
    const std::string portas[] = {"COM3\nModeloBalanca=Filizola", "/dev/ttyS0\r", "COM3\x1b[2J", "COM\t3",
                                  std::string("COM3\0x", 6),      "COM3\x7f"};
    for (const std::string& porta : portas) {
        SCOPED_TRACE(::testing::PrintToString(porta));
        std::ostringstream out, err;
        EXPECT_EQ(RunDetectCommand({kDetectOption, porta}, out, err), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "Nome de porta inválido: contém caracteres de controle\n");
    }
}

}  // namespace
}  // namespace qb::scale::detection
