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

constexpr int kTentativasEnvio = 10;
constexpr int kErroTimeout = 9997;
constexpr int kErroNaoConectado = 9994;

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
    std::unique_ptr<ISerialPort> port;  // set while open
    std::string pending;                // bytes read past a line terminator
    PortFactory factory = &CreateSerialPort;
    const IClock* clock = nullptr;

    using SteadyTime = std::chrono::steady_clock::time_point;
    SteadyTime Now() const { return clock != nullptr ? clock->SteadyNow() : std::chrono::steady_clock::now(); }

    int TimeoutOrDefault(int timeoutMs) const { return timeoutMs > 0 ? timeoutMs : timeOutSeconds * 1000; }

    void RequireOpen() const {
        if (!port) CommunicationError(kErroNaoConectado, "Instance not yet connected");
    }

    // Moves every byte waiting into pending; false when none came in time.
    bool Fill(int timeoutMs) {
        if (port->BytesWaiting() <= 0 && !port->WaitForBytes(timeoutMs)) return false;
        const int n = port->BytesWaiting();
        std::string chunk = port->Read(std::max(n, 1));
        if (chunk.empty()) return false;
        pending += chunk;
        return true;
    }

    // Fill with the time left until the deadline; false once it has passed.
    bool FillBefore(SteadyTime deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Now()).count();
        return left > 0 && Fill(static_cast<int>(left));
    }

    std::string TakePending(size_t n) {
        std::string out = pending.substr(0, n);
        pending.erase(0, n);
        return out;
    }
};

TSerialDevice::TSerialDevice() : d(std::make_unique<State>()) {}

TSerialDevice::~TSerialDevice() { Desativar(); }

std::string TSerialDevice::Porta() const { return d->porta; }

void TSerialDevice::SetPorta(const std::string& name) {
    std::string value = TrimmedName(name);
    if (std::string upper = text::UpperAscii(value); upper.starts_with("COM") || upper.starts_with("LPT"))
        value = std::move(upper);
    if (value == d->porta) return;
    if (Ativo()) throw Error("Não é possível mudar a Porta com o Dispositivo Ativo");
    d->porta = value;
}

int TSerialDevice::Baud() const { return d->line.baud; }

void TSerialDevice::SetBaud(int value) {
    if (value < 50 || value > 4000000) RangeError("50 a 4000000", "9600");
    d->line.baud = value;
    if (d->port) d->port->Configure(d->line);
}

int TSerialDevice::Data() const { return d->line.data; }

void TSerialDevice::SetData(int value) {
    if (value < 5 || value > 8) RangeError("5 a 8", "7 ou 8");
    d->line.data = value;
    if (d->port) d->port->Configure(d->line);
}

TSerialParity TSerialDevice::Parity() const { return d->line.parity; }

void TSerialDevice::SetParity(TSerialParity value) {
    d->line.parity = value;
    if (d->port) d->port->Configure(d->line);
}

TSerialStop TSerialDevice::Stop() const { return d->line.stop; }

void TSerialDevice::SetStop(TSerialStop value) {
    d->line.stop = value;
    if (d->port) d->port->Configure(d->line);
}

THandShake TSerialDevice::HandShake() const { return d->line.handShake; }

void TSerialDevice::SetHandShake(THandShake value) {
    d->line.handShake = value;
    if (d->port) d->port->Configure(d->line);
}

void TSerialDevice::SetDefaultValues() {
    d->line = SerialLineSettings{};
    if (d->port) d->port->Configure(d->line);
}

int TSerialDevice::TimeOut() const { return d->timeOutSeconds; }

void TSerialDevice::SetTimeOut(int seconds) { d->timeOutSeconds = std::max(seconds, 0); }

void TSerialDevice::Ativar() {
    if (d->port) return;
    std::unique_ptr<ISerialPort> port = d->porta.empty() ? nullptr : d->factory(d->porta);
    if (!port) throw Error("Porta não definida");
    port->Open(d->line);
    // A failed purge leaves the port unusable for this open: close it again.
    try {
        port->Purge();
    } catch (...) {
        port->Close();
        throw;
    }
    d->pending.clear();
    d->port = std::move(port);
}

void TSerialDevice::Desativar() {
    if (!d->port) return;
    d->port->Close();
    d->port.reset();
    d->pending.clear();
}

bool TSerialDevice::Ativo() const { return d->port != nullptr; }

void TSerialDevice::Limpar() {
    if (d->porta.empty()) return;
    d->RequireOpen();
    d->pending.clear();
    d->port->Purge();
}

void TSerialDevice::EnviaString(const std::string& bytes) {
    if (d->porta.empty()) return;
    d->RequireOpen();
    const int writeTimeout = d->TimeoutOrDefault(0);
    size_t sent = 0;
    int emptyAttempts = 0;
    while (sent < bytes.size()) {
        const int n = d->port->Write(bytes.data() + sent, static_cast<int>(bytes.size() - sent), writeTimeout);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            emptyAttempts = 0;
        } else if (++emptyAttempts >= kTentativasEnvio) {
            throw Error("Erro ao enviar dados para a porta: " + d->porta);
        }
    }
}

std::string TSerialDevice::LeString(int timeoutMs, int byteCount, const std::string& terminator) {
    if (d->porta.empty()) return {};
    d->RequireOpen();
    const int wait = d->TimeoutOrDefault(timeoutMs);

    const auto deadline = d->Now() + std::chrono::milliseconds(wait);
    if (!terminator.empty()) {
        size_t at;
        while ((at = d->pending.find(terminator)) == std::string::npos) {
            if (!d->FillBefore(deadline)) CommunicationError(kErroTimeout, "Timeout during operation");
        }
        std::string line = d->TakePending(at);
        d->pending.erase(0, terminator.size());
        return line;
    }

    if (byteCount > 0) {
        while (d->pending.size() < static_cast<size_t>(byteCount)) {
            if (!d->FillBefore(deadline)) CommunicationError(kErroTimeout, "Timeout during operation");
        }
        return d->TakePending(static_cast<size_t>(byteCount));
    }

    // Whatever waits now; only when nothing waits, wait for the first bytes.
    if (d->port->BytesWaiting() > 0 || d->pending.empty()) {
        if (!d->Fill(d->pending.empty() ? wait : 0) && d->pending.empty())
            CommunicationError(kErroTimeout, "Timeout during operation");
    }
    return d->TakePending(d->pending.size());
}

int TSerialDevice::BytesParaLer() {
    if (!d->port) return 0;
    return static_cast<int>(d->pending.size()) + d->port->BytesWaiting();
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

void TSerialDevice::SetClock(const IClock* clock) { d->clock = clock; }

void TSerialDevice::SetPortFactoryForTesting(std::unique_ptr<ISerialPort> (*factory)(const std::string&)) {
    SetPortFactory(factory != nullptr ? PortFactory(factory) : PortFactory());
}

void TSerialDevice::SetPortFactory(PortFactory factory) {
    d->factory = factory ? std::move(factory) : PortFactory(&CreateSerialPort);
}

}  // namespace qb::platform
