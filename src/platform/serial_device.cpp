/*
 * Puts a time limit, line settings and framed reads on top of an ISerialPort made by a replaceable
 * factory. Ativar opens the port and keeps it in State, and from then on each line setter hands
 * the complete settings to it. Received bytes pass through Fill into pending, and LeString cuts
 * its answers from there, so bytes beyond one answer wait for the next call. Sending, reading and
 * clearing need Ativar first and fail with error 9994 without it, but return quietly when the port
 * name is empty.
 */
#include "platform/serial_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text_util.h"
#include "platform/serial_port.h"

namespace qb::platform {
namespace {

// Counts writes in a row that took nothing; with the default limit of 1 s, a blocked line gives up
// after about 10 s.
constexpr int kTentativasEnvio = 10;
constexpr int kErroTimeout = 9997;
constexpr int kErroNaoConectado = 9994;

// The unsigned casts matter: with a signed char, the bytes of accented letters would be negative
// and be trimmed as blanks.
std::string TrimmedName(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

[[noreturn]] void CommunicationError(int code, const char* text) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Communication error %d: %s", code, text);
    throw Error(buf);
}

[[noreturn]] void RangeError(const char* range, const char* usual) {
    throw Error(std::string("Valor deve estar na faixa de ") + range +
                ".\nNormalmente os equipamentos Seriais utilizam: " + usual);
}

}  // namespace

struct TSerialDevice::State {
    std::string porta = "COM1";
    SerialLineSettings line;
    int timeOutSeconds = 1;
    // Being non-null is the one sign that the device is active.
    std::unique_ptr<ISerialPort> port;  // set while open
    std::string pending;                // bytes read past a line terminator
    PortFactory factory = &CreateSerialPort;
    const IClock* clock = nullptr;

    using SteadyTime = std::chrono::steady_clock::time_point;
    SteadyTime Now() const { return clock != nullptr ? clock->SteadyNow() : std::chrono::steady_clock::now(); }

    // Zero or a negative value selects the configured limit: with timeOutSeconds = 2, a timeout of
    // 0 becomes 2000 ms.
    int TimeoutOrDefault(int timeoutMs) const { return timeoutMs > 0 ? timeoutMs : timeOutSeconds * 1000; }

    void RequireOpen() const {
        if (!port) CommunicationError(kErroNaoConectado, "Instance not yet connected");
    }

    // Moves every byte waiting into pending; false when none came in time.
    bool Fill(int timeoutMs) {
        if (port->BytesWaiting() <= 0 && !port->WaitForBytes(timeoutMs)) return false;
        const int n = port->BytesWaiting();
        // Asks for at least one byte, because the count may still be 0 here; an empty result then
        // counts as nothing received.
        std::string chunk = port->Read(std::max(n, 1));
        if (chunk.empty()) return false;
        pending += chunk;
        return true;
    }

    // Fill with the time left until the deadline; false once it has passed.
    bool FillBefore(SteadyTime deadline) {
        // The cast drops fractions, so 0.4 ms left counts as passed, and Fill never gets a zero or
        // negative wait from here.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Now()).count();
        return left > 0 && Fill(static_cast<int>(left));
    }

    std::string TakePending(size_t n) {
        std::string out = pending.substr(0, n);
        pending.erase(0, n);
        return out;
    }
};

TSerialDevice::TSerialDevice() : state_(std::make_unique<State>()) {}

TSerialDevice::~TSerialDevice() { Desativar(); }

std::string TSerialDevice::Porta() const { return state_->porta; }

void TSerialDevice::SetPorta(const std::string& name) {
    std::string value = TrimmedName(name);
    // Only COM and LPT names are folded, so "com3" becomes "COM3" while a path such as
    // /dev/ttyUSB0 keeps its case, which POSIX file names depend on.
    if (std::string upper = text::UpperAscii(value); upper.starts_with("COM") || upper.starts_with("LPT"))
        value = std::move(upper);
    // Setting the same name again is accepted even while active, so this test must come before the
    // next one.
    if (value == state_->porta) return;
    if (Ativo()) throw Error("Não é possível mudar a Porta com o Dispositivo Ativo");
    state_->porta = value;
}

int TSerialDevice::Baud() const { return state_->line.baud; }

void TSerialDevice::SetBaud(int value) {
    // Checked before storing, so a rejected value leaves the old speed in force.
    if (value < 50 || value > 4000000) RangeError("50 a 4000000", "9600");
    state_->line.baud = value;
    if (state_->port) state_->port->Configure(state_->line);
}

int TSerialDevice::Data() const { return state_->line.data; }

void TSerialDevice::SetData(int value) {
    if (value < 5 || value > 8) RangeError("5 a 8", "7 ou 8");
    state_->line.data = value;
    if (state_->port) state_->port->Configure(state_->line);
}

TSerialParity TSerialDevice::Parity() const { return state_->line.parity; }

void TSerialDevice::SetParity(TSerialParity value) {
    state_->line.parity = value;
    if (state_->port) state_->port->Configure(state_->line);
}

TSerialStop TSerialDevice::Stop() const { return state_->line.stop; }

void TSerialDevice::SetStop(TSerialStop value) {
    state_->line.stop = value;
    if (state_->port) state_->port->Configure(state_->line);
}

THandShake TSerialDevice::HandShake() const { return state_->line.handShake; }

void TSerialDevice::SetHandShake(THandShake value) {
    state_->line.handShake = value;
    if (state_->port) state_->port->Configure(state_->line);
}

void TSerialDevice::SetDefaultValues() {
    // Resets the line settings only; port name and time limit stay.
    state_->line = SerialLineSettings{};
    if (state_->port) state_->port->Configure(state_->line);
}

int TSerialDevice::TimeOut() const { return state_->timeOutSeconds; }

void TSerialDevice::SetTimeOut(int seconds) { state_->timeOutSeconds = std::max(seconds, 0); }

void TSerialDevice::Ativar() {
    if (state_->port) return;
    // An empty name never reaches the factory, and a null result from it ends in the same error.
    std::unique_ptr<ISerialPort> port = state_->porta.empty() ? nullptr : state_->factory(state_->porta);
    if (!port) throw Error("Porta não definida");
    port->Open(state_->line);
    // A failed purge leaves the port unusable for this open: close it again.
    try {
        port->Purge();
    } catch (...) {
        port->Close();
        throw;
    }
    state_->pending.clear();
    // Stored last, so a failure in Open or Purge leaves the device inactive and Ativar can be
    // tried again.
    state_->port = std::move(port);
}

void TSerialDevice::Desativar() {
    if (!state_->port) return;
    state_->port->Close();
    state_->port.reset();
    state_->pending.clear();
}

bool TSerialDevice::Ativo() const { return state_->port != nullptr; }

void TSerialDevice::Limpar() {
    if (state_->porta.empty()) return;
    state_->RequireOpen();
    // Input can sit in two places, here and in the port's own buffer; clearing just one would let
    // old bytes into the next reading.
    state_->pending.clear();
    state_->port->Purge();
}

void TSerialDevice::EnviaString(const std::string& bytes) {
    if (state_->porta.empty()) return;
    state_->RequireOpen();
    const int writeTimeout = state_->TimeoutOrDefault(0);
    size_t sent = 0;
    int emptyAttempts = 0;
    while (sent < bytes.size()) {
        // A write may take only part: if 4 of 10 bytes go out, the next round starts at offset 4
        // with 6 left.
        const int n = state_->port->Write(bytes.data() + sent, static_cast<int>(bytes.size() - sent), writeTimeout);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            emptyAttempts = 0;
        } else if (++emptyAttempts >= kTentativasEnvio) {
            throw Error("Erro ao enviar dados para a porta: " + state_->porta);
        }
    }
}

std::string TSerialDevice::LeString(int timeoutMs, int byteCount, const std::string& terminator) {
    if (state_->porta.empty()) return {};
    state_->RequireOpen();
    const int wait = state_->TimeoutOrDefault(timeoutMs);

    // One deadline covers the whole call, so bytes trickling in cannot extend the wait. A
    // terminator takes precedence over byteCount.
    const auto deadline = state_->Now() + std::chrono::milliseconds(wait);
    if (!terminator.empty()) {
        size_t at;
        // Searching all of pending finds a terminator split between two reads, such as "\r" at the
        // end of one and "\n" at the start of the next.
        while ((at = state_->pending.find(terminator)) == std::string::npos) {
            if (!state_->FillBefore(deadline)) CommunicationError(kErroTimeout, "Timeout during operation");
        }
        // With "\r\n" as terminator, pending "12\r\n34" returns "12", drops the terminator and
        // keeps "34".
        std::string line = state_->TakePending(at);
        state_->pending.erase(0, terminator.size());
        return line;
    }

    if (byteCount > 0) {
        while (state_->pending.size() < static_cast<size_t>(byteCount)) {
            // On a timeout the bytes received so far stay in pending, and a later call can still
            // use them.
            if (!state_->FillBefore(deadline)) CommunicationError(kErroTimeout, "Timeout during operation");
        }
        return state_->TakePending(static_cast<size_t>(byteCount));
    }

    // Whatever waits now; only when nothing waits, wait for the first bytes.
    if (state_->port->BytesWaiting() > 0 || state_->pending.empty()) {
        // Bytes already in pending are an answer in themselves, so the port is then asked with a
        // wait of 0 and a failed Fill is no timeout.
        if (!state_->Fill(state_->pending.empty() ? wait : 0) && state_->pending.empty())
            CommunicationError(kErroTimeout, "Timeout during operation");
    }
    return state_->TakePending(state_->pending.size());
}

int TSerialDevice::BytesParaLer() {
    if (!state_->port) return 0;
    // Counts both buffers, since Fill may have taken more from the port than LeString returned.
    return static_cast<int>(state_->pending.size()) + state_->port->BytesWaiting();
}

void TSerialDevice::AcharPortasSeriais(std::vector<std::string>& list, int maxPorts) {
    ListSerialPorts(list, maxPorts);
}

void TSerialDevice::AcharPortasUSB(std::vector<std::string>& list) {
    std::vector<std::string> usb;
    ListUsbSerialPorts(usb);
    // An adapter that the serial search found already (a COM port on
    // Windows) is listed once.
    for (std::string& name : usb)
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
}

// The clock is not owned and must outlive its use here; null goes back to the system's steady
// clock.
void TSerialDevice::SetClock(const IClock* clock) { state_->clock = clock; }

void TSerialDevice::SetPortFactoryForTesting(std::unique_ptr<ISerialPort> (*factory)(const std::string&)) {
    SetPortFactory(factory != nullptr ? PortFactory(factory) : PortFactory());
}

void TSerialDevice::SetPortFactory(PortFactory factory) {
    // Takes effect at the next Ativar; a port already open is kept. An empty factory restores
    // CreateSerialPort.
    state_->factory = factory ? std::move(factory) : PortFactory(&CreateSerialPort);
}

}  // namespace qb::platform
