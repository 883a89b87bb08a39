#pragma once
// A serial port without a device, for protocol tests: what the driver writes
// is recorded, and a responder chosen by the test puts reply bytes on the line.
//
//   FakeSerialLine& line = FakeSerialLine::Reset();
//   line.responder = [](const std::string& sent) { return sent == "\x05" ? "\x02" "01500\x03" : ""; };
//   balanca.Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
//
// One line at a time (the factory is a plain function): tests that use it
// must not run in parallel threads of the same process.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/errors.h"
#include "platform/serial_port.h"

namespace qb::testutil {

struct FakeSerialLine {
    // Reply bytes for each write (empty: the scale stays silent).
    std::function<std::string(const std::string& sent)> responder;
    // Scripted reads: each entry arrives as one burst after the previous one
    // was read (used to split a reply or to feed several lines).
    std::deque<std::string> bursts;
    std::string incoming;    // bytes waiting to be read
    std::string written;     // every byte written, in order
    int writes = 0;          // write calls that carried bytes
    int purges = 0;
    int opens = 0;
    int closes = 0;
    bool isOpen = false;
    std::string openedName;
    std::string openError;   // when set, Open throws it
    int refuseWrites = 0;    // writes that take no byte before the port works
    platform::SerialLineSettings settings;
    // When set, called with the time-out of a wait that finds no bytes (a
    // fake clock advances by it, as if the wait had passed).
    std::function<void(Milliseconds)> advance;

    static FakeSerialLine& Current() {
        static FakeSerialLine line;
        return line;
    }
    static FakeSerialLine& Reset() {
        Current() = FakeSerialLine{};
        return Current();
    }
    static std::unique_ptr<platform::ISerialPort> CreatePort(const std::string& name);
};

class FakeSerialPort final : public platform::ISerialPort {
public:
    explicit FakeSerialPort(std::string name) : fName(std::move(name)) {}
    ~FakeSerialPort() override { Close(); }

    void Open(const platform::SerialLineSettings& s) override {
        auto& l = FakeSerialLine::Current();
        if (!l.openError.empty()) throw Error(l.openError);
        l.isOpen = true;
        l.opens++;
        l.openedName = fName;
        l.settings = s;
        fOpen = true;
    }
    void Configure(const platform::SerialLineSettings& s) override { FakeSerialLine::Current().settings = s; }
    void Close() noexcept override {
        if (!fOpen) return;
        fOpen = false;
        auto& l = FakeSerialLine::Current();
        l.isOpen = false;
        l.closes++;
    }
    void Purge() override {
        auto& l = FakeSerialLine::Current();
        l.incoming.clear();
        l.purges++;
    }
    int Write(const char* data, int size, int) override {
        auto& l = FakeSerialLine::Current();
        if (l.refuseWrites > 0) {
            l.refuseWrites--;
            return 0;
        }
        const std::string sent(data, static_cast<size_t>(size));
        l.written += sent;
        l.writes++;
        if (l.responder) l.incoming += l.responder(sent);
        return size;
    }
    int BytesWaiting() override {
        auto& l = FakeSerialLine::Current();
        if (l.incoming.empty() && !l.bursts.empty()) {
            l.incoming = l.bursts.front();
            l.bursts.pop_front();
        }
        return static_cast<int>(l.incoming.size());
    }
    bool WaitForBytes(int timeoutMs) override {
        if (BytesWaiting() > 0) return true;
        auto& l = FakeSerialLine::Current();
        if (l.advance) l.advance(Milliseconds(timeoutMs));
        return false;
    }
    std::string Read(int maxBytes) override {
        auto& l = FakeSerialLine::Current();
        BytesWaiting();
        std::string out = l.incoming.substr(0, static_cast<size_t>(maxBytes));
        l.incoming.erase(0, out.size());
        return out;
    }

private:
    std::string fName;
    bool fOpen = false;
};

inline std::unique_ptr<platform::ISerialPort> FakeSerialLine::CreatePort(const std::string& name) {
    return std::make_unique<FakeSerialPort>(name);
}

}  // namespace qb::testutil
