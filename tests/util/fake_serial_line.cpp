/*
 * Simulates a serial line whose state sits in the one FakeSerialLine that Current returns and all
 * ports share. Incoming bytes come from three sources: a responder that answers writes, bursts
 * handed out one after another, and frames or a repeated frame that arrive as WaitForBytes lets
 * time pass. What the ports do is recorded as text in events, and the counting methods work from
 * that record. The line's mutex guards this state and is not recursive, so the private helpers
 * expect it to be held.
 */
#include "fake_serial_line.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "base/errors.h"

namespace qb::test {
namespace {

class FakeSerialPort final : public platform::ISerialPort {
public:
    explicit FakeSerialPort(std::string name) : name_(std::move(name)) {}
    ~FakeSerialPort() override { Close(); }

    void Open(const platform::SerialLineSettings& s) override {
        FakeSerialLine& l = Line();
        std::lock_guard lock(l.mutex);
        // A refused opening leaves no event, no count and no open port behind.
        if (!l.openError.empty()) throw Error(l.openError);
        ++l.opens;
        if (++l.openNow > 1) l.overlapped = true;
        l.events.push_back("open");
        l.openedName = name_;
        l.settings = s;
        open_ = true;
    }
    void Configure(const platform::SerialLineSettings& s) override {
        std::lock_guard lock(Line().mutex);
        Line().settings = s;
    }
    void Close() noexcept override {
        // Closing twice, as an explicit Close followed by the destructor does, must record one
        // close and lower openNow once.
        if (!open_) return;
        open_ = false;
        FakeSerialLine& l = Line();
        std::lock_guard lock(l.mutex);
        --l.openNow;
        l.events.push_back("close");
        l.closes++;
    }
    void Purge() override {
        FakeSerialLine& l = Line();
        std::lock_guard lock(l.mutex);
        l.incoming.clear();
        l.events.push_back("purge");
    }
    int Write(const char* data, int size, int) override {
        FakeSerialLine& l = Line();
        std::lock_guard lock(l.mutex);
        // A refused write reports 0 bytes and is not recorded, so Writes and Requests do not see
        // it.
        if (l.refuseWrites > 0) {
            l.refuseWrites--;
            return 0;
        }
        const std::string sent(data, static_cast<size_t>(size));
        l.events.push_back("write:" + sent);
        // The responder runs under the mutex and must not call methods of the line that lock it.
        // Its answer is appended to bytes not read yet.
        if (l.responder) l.incoming += l.responder(sent);
        return size;
    }
    int BytesWaiting() override {
        std::lock_guard lock(Line().mutex);
        return Waiting();
    }
    bool WaitForBytes(int timeoutMs) override {
        FakeSerialLine& l = Line();
        int delay;
        {
            std::lock_guard lock(l.mutex);
            delay = l.replyDelayMs;
        }
        // This is a real pause, unlike Tick, and it happens without the mutex so that other
        // threads can use the line meanwhile.
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::lock_guard lock(l.mutex);
        if (Waiting() > 0) return true;
        const bool streaming = !l.frames.empty() || !l.repeat.empty();
        // With the default interval of 100 ms, a wait of 50 ms moves the clock by 50, returns
        // false and leaves the frame in the queue; a wait of 200 ms takes the frame and moves the
        // clock by only 100.
        if (!streaming || timeoutMs < l.frameInterval.count()) {
            // nothing comes, or the wait ends before the next frame is through
            Tick(Milliseconds(timeoutMs));
            return false;
        }
        // Queued frames go first and are used up one by one; repeat takes over when none is left
        // and is never used up.
        if (!l.frames.empty()) {
            l.incoming = l.frames.front();
            l.frames.pop_front();
        } else {
            l.incoming = l.repeat;
        }
        Tick(l.frameInterval);
        // An empty frame takes its interval but brings no bytes, so it counts as a wait without
        // data.
        return !l.incoming.empty();
    }
    std::string Read(int maxBytes) override {
        FakeSerialLine& l = Line();
        std::lock_guard lock(l.mutex);
        // Called for its effect: it brings in the next burst if nothing is waiting.
        Waiting();
        // A negative maximum would turn into a huge size_t, so it is raised to 0 and reads
        // nothing.
        std::string out = l.incoming.substr(0, static_cast<size_t>(std::max(maxBytes, 0)));
        l.incoming.erase(0, out.size());
        return out;
    }

private:
    static FakeSerialLine& Line() { return FakeSerialLine::Current(); }
    // The bytes waiting, taking the next burst once the last one was read.
    // The caller holds the line's mutex.
    static int Waiting() {
        FakeSerialLine& l = Line();
        // The next burst waits until the last one is read completely, so one Read never returns
        // bytes of two bursts.
        if (l.incoming.empty() && !l.bursts.empty()) {
            l.incoming = l.bursts.front();
            l.bursts.pop_front();
        }
        return static_cast<int>(l.incoming.size());
    }
    static void Tick(Milliseconds d) {
        // Without a clock the waits take no simulated time at all.
        if (Line().clock) Line().clock->Advance(d);
    }

    std::string name_;
    bool open_ = false;
};

}  // namespace

FakeSerialLine& FakeSerialLine::Current() {
    static FakeSerialLine line;
    return line;
}

// Call this while no port is open: openNow restarts at 0, and a port closed later would still
// subtract one.
FakeSerialLine& FakeSerialLine::Reset() {
    FakeSerialLine& l = Current();
    std::lock_guard lock(l.mutex);
    l.responder = nullptr;
    l.bursts.clear();
    l.frames.clear();
    l.repeat.clear();
    l.frameInterval = Milliseconds(100);
    l.replyDelayMs = 0;
    l.clock = nullptr;
    l.incoming.clear();
    l.events.clear();
    l.closes = 0;
    l.opens = 0;
    l.openNow = 0;
    l.overlapped = false;
    l.openedName.clear();
    l.settings = platform::SerialLineSettings{};
    l.openError.clear();
    l.refuseWrites = 0;
    return l;
}

std::unique_ptr<platform::ISerialPort> FakeSerialLine::CreatePort(const std::string& name) {
    return std::make_unique<FakeSerialPort>(name);
}

void FakeSerialLine::SetReply(const std::string& reply, bool answer) {
    std::lock_guard lock(mutex);
    if (!answer) {
        responder = nullptr;
        return;
    }
    // The reply is copied into the function, so the caller's string may go away. Writes without
    // ENQ get an empty answer.
    responder = [reply](const std::string& sent) {
        return sent.find('\x05') != std::string::npos ? reply : std::string();
    };
}

namespace {
constexpr std::string_view kWrite = "write:";
// Searching backwards from position 0 can match only at the start, so this tests for the prefix.
bool IsWrite(const std::string& event) { return event.rfind(kWrite, 0) == 0; }
}  // namespace

std::vector<std::string> FakeSerialLine::Writes() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : events)
        if (IsWrite(e)) out.push_back(e.substr(kWrite.size()));
    return out;
}

std::string FakeSerialLine::Written() const {
    std::string out;
    // Writes takes the mutex and returns a copy, so locking here as well would block forever.
    for (const std::string& bytes : Writes()) out += bytes;
    return out;
}

template <typename Predicate>
int FakeSerialLine::CountEvents(Predicate predicate) const {
    // The predicate runs under the mutex and may look only at the event it is given.
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(events.begin(), events.end(), predicate));
}

int FakeSerialLine::Purges() const {
    return CountEvents([](const std::string& e) { return e == "purge"; });
}

int FakeSerialLine::Requests() const {
    // The prefix contains no ENQ, so the whole event can be searched. A write with several ENQ
    // bytes counts once.
    return CountEvents([](const std::string& e) { return IsWrite(e) && e.find('\x05') != std::string::npos; });
}

bool FakeSerialLine::IsOpen() const {
    std::lock_guard lock(mutex);
    // The latest open or close decides, so the search runs from the end. After ForgetEvents the
    // answer is false until the next opening, even if a port has stayed open.
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
        if (*e == "open") return true;
        if (*e == "close") return false;
    }
    return false;
}

void FakeSerialLine::ForgetEvents() {
    std::lock_guard lock(mutex);
    events.clear();
}

}  // namespace qb::test
