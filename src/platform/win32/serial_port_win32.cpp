// The Win32 side of a serial port: "COMn" or a "\\.\" device path, opened
// exclusively (Windows never shares a COM port), with DCB line settings and
// COMMTIMEOUTS chosen per call.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/errors.h"
#include "platform/serial_port.h"
#include "platform/win32/serial_dcb_win32.h"
#include "platform/win32/serial_probe_win32.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

// The code comes in by value, read by the caller before other calls can overwrite it. A message
// longer than 399 bytes is cut by snprintf.
[[noreturn]] void ThrowSystemError(DWORD code) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "Communication error %lu: %s", static_cast<unsigned long>(code),
                  win32::ErrorText(code).c_str());
    throw Error(buf);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "COM10" and above only open through the device namespace.
std::wstring DevicePath(const std::string& name) {
    // A name that already has the prefix passes unchanged; "COM10" becomes "\\.\COM10".
    if (StartsWith(name, "\\\\.\\")) return win32::Widen(name);
    return L"\\\\.\\" + win32::Widen(name);
}

bool IsMissingPort(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Waiting and reading share peeked_: the wait has to take a real byte from the driver to notice
// it, so Read, BytesWaiting and Purge all count that byte as still unread. mode_ and modeTimeout_
// remember the timeouts last set on the handle.
class Win32SerialPort final : public ISerialPort {
public:
    explicit Win32SerialPort(std::string name) : name_(std::move(name)) {}
    ~Win32SerialPort() override { Close(); }

    void Open(const SerialLineSettings& settings) override {
        // With share mode 0 our own open handle would block the new one, so a reopen has to close
        // first.
        Close();
        // Share mode 0: a second opener gets ERROR_ACCESS_DENIED.
        HANDLE h = CreateFileW(DevicePath(name_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (IsMissingPort(code)) throw Error("Porta " + name_ + " não encontrada");
            ThrowSystemError(code);
        }
        // Owned from here on, so a failure in Configure can release the port.
        handle_.reset(h);
        try {
            SetupComm(h, 4096, 4096);  // a hint only; some drivers refuse it
            Configure(settings);
        } catch (...) {
            // A half-configured port must not stay open: it would keep other programs out.
            Close();
            throw;
        }
    }

    void Configure(const SerialLineSettings& settings) override {
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        // Read the driver's current state first, because FillDcb overwrites only some of the
        // fields.
        if (!GetCommState(handle_.get(), &dcb)) ThrowSystemError(GetLastError());
        win32::FillDcb(dcb, settings);
        if (!SetCommState(handle_.get(), &dcb)) ThrowSystemError(GetLastError());
    }

    void Close() noexcept override {
        handle_.reset();
        peeked_.clear();
        // Forget the remembered timeouts as well; otherwise SetTimeouts could skip the call that a
        // newly opened handle needs.
        mode_ = Mode::Unset;
    }

    void Purge() override {
        // A byte taken by WaitForBytes is old input too; left here, it would come out ahead of the
        // next reply.
        peeked_.clear();
        // The receive side only: the transmit queue holds requests still on
        // their way to the scale (see ISerialPort::Purge).
        if (!PurgeComm(handle_.get(), PURGE_RXABORT | PURGE_RXCLEAR)) ThrowSystemError(GetLastError());
    }

    // May return less than size when the time runs out, so the caller has to compare the count
    // with what it asked for.
    int Write(const char* data, int size, int timeoutMs) override {
        if (size <= 0) return 0;
        SetTimeouts(Mode::Write, timeoutMs);
        DWORD written = 0;
        if (!WriteFile(handle_.get(), data, static_cast<DWORD>(size), &written, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_TIMEOUT) return static_cast<int>(written);
            ThrowSystemError(code);
        }
        return static_cast<int>(written);
    }

    int BytesWaiting() override {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(handle_.get(), &errors, &stat)) ThrowSystemError(GetLastError());
        // With 4 bytes in the driver's queue and 1 in peeked_ the answer is 5.
        return static_cast<int>(stat.cbInQue + peeked_.size());
    }

    bool WaitForBytes(int timeoutMs) override {
        // Waiting goes on only when nothing is pending, peeked_ included, so peeked_ holds at most
        // one byte.
        if (BytesWaiting() > 0) return true;
        if (timeoutMs <= 0) return false;
        // MAXDWORD/MAXDWORD/constant: ReadFile returns as soon as one byte is
        // there, or empty-handed after the constant. The byte is kept for Read.
        SetTimeouts(Mode::WaitFirstByte, timeoutMs);
        char byte = 0;
        DWORD got = 0;
        if (!ReadFile(handle_.get(), &byte, 1, &got, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_TIMEOUT) return false;
            ThrowSystemError(code);
        }
        if (got == 0) return false;
        peeked_.push_back(byte);
        return true;
    }

    std::string Read(int maxBytes) override {
        if (maxBytes <= 0) return {};
        // The peeked byte arrived first and must lead. With "A" peeked and maxBytes 10, out takes
        // "A" and the driver is asked for up to 9 more.
        std::string out = peeked_.substr(0, static_cast<size_t>(maxBytes));
        peeked_.erase(0, out.size());
        const int rest = maxBytes - static_cast<int>(out.size());
        if (rest <= 0) return out;
        // Takes what the queue holds now without waiting; an empty result is normal.
        SetTimeouts(Mode::NoWait, 0);
        std::string chunk(static_cast<size_t>(rest), '\0');
        DWORD got = 0;
        if (!ReadFile(handle_.get(), chunk.data(), static_cast<DWORD>(rest), &got, nullptr)) {
            const DWORD code = GetLastError();
            // peeked_ is empty by now, so a failure that persists is thrown by the next Read.
            if (!out.empty()) return out;  // keep what was already taken
            ThrowSystemError(code);
        }
        chunk.resize(got);
        return out + chunk;
    }

private:
    enum class Mode { Unset, Write, WaitFirstByte, NoWait };

    // Only calls SetCommTimeouts when the mode or the time changes.
    void SetTimeouts(Mode mode, int timeoutMs) {
        // Reads and waits alternate while polling; this spares a driver call when the same setting
        // is repeated.
        if (mode == mode_ && timeoutMs == modeTimeout_) return;
        COMMTIMEOUTS t{};
        switch (mode) {
            case Mode::Write:
                // In COMMTIMEOUTS a zero constant with a zero multiplier means no time limit, so
                // zero or less becomes 1 ms instead of a write that could block forever.
                t.WriteTotalTimeoutConstant = static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 1);
                break;
            case Mode::WaitFirstByte:
                t.ReadIntervalTimeout = MAXDWORD;
                t.ReadTotalTimeoutMultiplier = MAXDWORD;
                // This combination needs a constant above zero, which WaitForBytes ensures by
                // returning early.
                t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
                break;
            case Mode::NoWait:
            case Mode::Unset:
                // MAXDWORD here with both read totals at zero makes ReadFile return at once with
                // whatever has arrived.
                t.ReadIntervalTimeout = MAXDWORD;
                break;
        }
        if (mode != Mode::Write) t.WriteTotalTimeoutConstant = 1000;
        if (!SetCommTimeouts(handle_.get(), &t)) ThrowSystemError(GetLastError());
        // Remembered only after success, so a failed call is tried again next time.
        mode_ = mode;
        modeTimeout_ = timeoutMs;
    }

    std::string name_;
    win32::UniqueHandle handle_;
    std::string peeked_;  // taken from the port while waiting, not yet read
    Mode mode_ = Mode::Unset;
    int modeTimeout_ = 0;
};

}  // namespace

namespace win32 {

void FillDcb(DCB& dcb, const SerialLineSettings& s) {
    dcb.BaudRate = static_cast<DWORD>(s.baud);
    dcb.ByteSize = static_cast<BYTE>(s.data);
    // No default case: a value outside the list leaves the parity already in the DCB.
    switch (s.parity) {
        case TSerialParity::pNone:
            dcb.Parity = NOPARITY;
            break;
        case TSerialParity::pOdd:
            dcb.Parity = ODDPARITY;
            break;
        case TSerialParity::pEven:
            dcb.Parity = EVENPARITY;
            break;
        case TSerialParity::pMark:
            dcb.Parity = MARKPARITY;
            break;
        case TSerialParity::pSpace:
            dcb.Parity = SPACEPARITY;
            break;
    }
    // Parity checking of received bytes is on only when a parity is in use.
    dcb.fParity = s.parity != TSerialParity::pNone;
    switch (s.stop) {
        case TSerialStop::s1:
            dcb.StopBits = ONESTOPBIT;
            break;
        case TSerialStop::s1eMeio:
            dcb.StopBits = ONE5STOPBITS;
            break;
        case TSerialStop::s2:
            dcb.StopBits = TWOSTOPBITS;
            break;
    }
    // Win32 supports binary mode only, so this must be TRUE.
    dcb.fBinary = TRUE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    // If TRUE, one line error would stop all reads and writes until ClearCommError is called.
    dcb.fAbortOnError = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    const bool rtsCts = s.handShake == THandShake::hsRTS_CTS;
    dcb.fOutxCtsFlow = rtsCts;
    dcb.fRtsControl = rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    const bool xonXoff = s.handShake == THandShake::hsXON_XOFF;
    dcb.fOutX = xonXoff;
    dcb.fInX = xonXoff;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    // XonLim counts bytes still queued, XoffLim bytes still free. With a 4096-byte input buffer,
    // XOFF goes out at about 3584 queued bytes and XON once the queue drains to about 512.
    dcb.XonLim = 512;
    dcb.XoffLim = 512;
}

bool PortaDisponivel(const std::string& name) {
    // Same access and share mode as Win32SerialPort::Open, so the probe meets the same refusals.
    HANDLE h = CreateFileW(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    const DWORD code = GetLastError();
    return !(IsMissingPort(code) || code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_DATA);
}

}  // namespace win32

// Only builds the object; the port is opened later by Open. The prefix match is case-sensitive,
// and any other name gives a null pointer that the caller must check.
std::unique_ptr<ISerialPort> CreateSerialPort(const std::string& name) {
    if (StartsWith(name, "COM") || StartsWith(name, "\\\\.\\")) return std::make_unique<Win32SerialPort>(name);
    // "USB:COMn": how earlier versions listed USB adapters; still in saved settings.
    if (StartsWith(name, "USB:COM")) return std::make_unique<Win32SerialPort>(name.substr(4));
    return nullptr;
}

// Appends to list without clearing it, in numeric order from COM1 up to and including maxPorts.
// Each number costs one attempt to open the port.
void ListSerialPorts(std::vector<std::string>& list, int maxPorts) {
    for (int n = 1; n <= maxPorts; ++n) {
        const std::string name = "COM" + std::to_string(n);
        if (win32::PortaDisponivel(name)) list.push_back(name);
    }
}

}  // namespace qb::platform
