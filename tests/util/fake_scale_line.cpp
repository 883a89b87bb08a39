/*
 * Simulates a scale on a serial line through one shared FakeScaleLine. A test programs the line,
 * the code under test opens ports from MakeFakePort, and a write containing ENQ puts the reply
 * into pending, where BytesWaiting and Read find it. The mutex guards the texts and settings; the
 * counters are atomic.
 */
#include "fake_scale_line.h"

#include <chrono>
#include <thread>

#include "base/errors.h"

namespace qb::testutil {

void FakeScaleLine::Reset() {
    std::lock_guard lock(mutex);
    reply.clear();
    replyFn = nullptr;
    answers = true;
    openError.clear();
    replyDelayMs = 0;
    pending.clear();
    requests = 0;
    opens = 0;
    openNow = 0;
    overlapped = false;
}

void FakeScaleLine::SetReply(const std::string& bytes, bool answer) {
    std::lock_guard lock(mutex);
    reply = bytes;
    answers = answer;
}

FakeScaleLine& Line() {
    static FakeScaleLine line;
    return line;
}

namespace {

class FakePort : public platform::ISerialPort {
public:
    void Open(const platform::SerialLineSettings&) override {
        FakeScaleLine& line = Line();
        {
            std::lock_guard lock(line.mutex);
            // A refused opening throws before the counters change, so opens counts successes only.
            if (!line.openError.empty()) throw Error(line.openError);
        }
        ++line.opens;
        // The flag stays set until Reset, even after one of the ports has closed.
        if (++line.openNow > 1) line.overlapped = true;
        open_ = true;
    }
    void Configure(const platform::SerialLineSettings&) override {}
    void Close() noexcept override {
        // The destructor closes again, so only a port that is really open may lower the count.
        if (open_) --Line().openNow;
        open_ = false;
    }
    void Purge() override {
        std::lock_guard lock(Line().mutex);
        Line().pending.clear();
    }
    int Write(const char* data, int size, int) override {
        FakeScaleLine& line = Line();
        if (std::string(data, size).find('\x05') != std::string::npos) {
            ++line.requests;
            std::lock_guard lock(line.mutex);
            // replyFn runs with the mutex held, so it must not call SetReply or Reset.
            if (line.answers) line.pending += line.replyFn ? line.replyFn() : line.reply;
        }
        return size;
    }
    int BytesWaiting() override {
        std::lock_guard lock(Line().mutex);
        return static_cast<int>(Line().pending.size());
    }
    bool WaitForBytes(int) override {
        int delay;
        {
            std::lock_guard lock(Line().mutex);
            delay = Line().replyDelayMs;
        }
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // BytesWaiting takes the mutex itself, so it must not be held here.
        return BytesWaiting() > 0;
    }
    std::string Read(int maxBytes) override {
        std::lock_guard lock(Line().mutex);
        std::string out = Line().pending.substr(0, static_cast<size_t>(maxBytes));
        Line().pending.erase(0, out.size());
        return out;
    }
    ~FakePort() override { Close(); }

private:
    bool open_ = false;
};

}  // namespace

std::unique_ptr<platform::ISerialPort> MakeFakePort(const std::string&) { return std::make_unique<FakePort>(); }

}  // namespace qb::testutil
