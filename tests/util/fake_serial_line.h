#pragma once
// The tests' one serial line without a device. The ports that the factory
// makes all talk to this line: what a driver writes is recorded (as bytes and,
// with the purges, as an ordered list of events), and the test chooses how the
// scale answers:
//
//   FakeSerialLine& line = FakeSerialLine::Reset();
//   line.responder = [](const std::string& sent) { return sent == "\x05" ? "\x02" "01500\x03" : ""; };
//   balanca.Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
//
// - responder: the reply to each write, there at once;
// - SetReply: the same reply to every weight request (a write carrying ENQ);
// - bursts: bytes that arrive one burst at a time, each after the previous one
//   was read (a reply split in pieces);
// - frames / repeat: a scale that sends by itself, one frame per wait, each
//   taking frameInterval on the clock; a wait shorter than that ends empty;
// - replyDelayMs: a real pause before bytes show up (for tests with threads).
//
// What the ports did is one ordered list of events; the bytes written, the
// writes, purges and weight requests and whether a port is open are read
// from it. With `clock` set, a wait that finds nothing moves the fake clock
// by its time-out, as if it had passed. One line per process; every port call
// holds `mutex`, and a test that changes the line while another thread uses it
// takes it too. The readings below take it themselves, so threaded tests may
// call them while the ports work; the counters kept apart are atomic.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "fake_clock.h"
#include "platform/serial_port.h"

namespace qb::test {

struct FakeSerialLine {
    mutable std::mutex mutex;

    // How the scale answers.
    std::function<std::string(const std::string& sent)> responder;
    std::deque<std::string> bursts;
    std::deque<std::string> frames;
    std::string repeat;  // sent again whenever nothing else comes (a streaming scale)
    Milliseconds frameInterval{100};
    int replyDelayMs = 0;
    FakeClock* clock = nullptr;

    // What the ports did.
    std::string incoming;             // bytes waiting to be read
    std::vector<std::string> events;  // "open", "purge", "write:<bytes>" and "close", in order
    int closes = 0;
    std::atomic<int> opens{0};
    std::atomic<int> openNow{0};          // ports open at this moment
    std::atomic<bool> overlapped{false};  // two ports were open at once
    std::string openedName;
    platform::SerialLineSettings settings;

    // How the line fails.
    std::string openError;  // when set, Open throws it
    int refuseWrites = 0;   // writes that take no byte before the port works

    static FakeSerialLine& Current();
    // Puts the line back as new and returns it.
    static FakeSerialLine& Reset();
    static std::unique_ptr<platform::ISerialPort> CreatePort(const std::string& name);

    // Every weight request (a write carrying ENQ) gets `reply`; with `answer`
    // false the scale stays silent.
    void SetReply(const std::string& reply, bool answer = true);
    // Read from the events, each under the mutex:
    std::vector<std::string> Writes() const;  // the bytes of each write, in order
    std::string Written() const;              // every byte written, in order
    int Purges() const;
    int Requests() const;  // writes carrying ENQ: weight requests of most scales
    bool IsOpen() const;   // a port was opened and not closed since
    // Forgets the events so far (IsOpen too, until the next opening).
    void ForgetEvents();

private:
    template <typename Predicate>
    int CountEvents(Predicate predicate) const;
};

}  // namespace qb::test
