#pragma once
// ISerialPort: the operating-system side of one serial port, under
// TSerialDevice. One implementation per platform (posix/, win32/) plus fakes
// in the tests. TSerialDevice keeps all the rules (messages, retries, time-out
// choice, line reads); a port only moves bytes and reports errors.
//
// Errors are thrown as qb::Error with the device layer's texts:
//   "Porta %s não encontrada"            the port does not exist
//   "Communication error %d: %s"         any other failure (code, system text)
//   "O usuário %s não tem acesso à porta %s: adicione-o ao grupo dialout"
//                                        (POSIX) the user may not open the device
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_device.h"

namespace qb::platform {

struct SerialLineSettings {
    int baud = 9600;
    int data = 8;
    TSerialParity parity = TSerialParity::pNone;
    TSerialStop stop = TSerialStop::s1;
    THandShake handShake = THandShake::hsNenhum;
};

class ISerialPort {
public:
    virtual ~ISerialPort() = default;

    // Opens the port for exclusive use (a second opener fails), raw mode, the
    // given line settings; raises RTS and DTR where the device has them (a
    // device without modem lines, such as a pseudo-terminal, still opens).
    virtual void Open(const SerialLineSettings& settings) = 0;
    // Applies line settings to the open port.
    virtual void Configure(const SerialLineSettings& settings) = 0;
    // Closes the port; never fails.
    virtual void Close() noexcept = 0;
    // Discards the bytes received and not yet read. What this program wrote
    // is never discarded: a request goes out whole even when the next step
    // purges again at once (Marte's ENQ, then "D05"). The transmit side is not
    // drained either: with flow control holding the line a drain could wait
    // for ever, and the only bytes queued there are requests meant to go out.
    virtual void Purge() = 0;
    // Writes what it can within timeoutMs; returns the number of bytes
    // written (0 when the port took none in that time).
    virtual int Write(const char* data, int size, int timeoutMs) = 0;
    // Bytes received and not yet read.
    virtual int BytesWaiting() = 0;
    // Waits up to timeoutMs for received bytes; true when some are waiting.
    // May return false early when the other end has gone.
    virtual bool WaitForBytes(int timeoutMs) = 0;
    // Up to maxBytes of the bytes waiting, without blocking.
    virtual std::string Read(int maxBytes) = 0;
};

// The platform's port for a name as TSerialDevice keeps it (already trimmed
// and upper-cased where that applies). nullptr when the name names no kind of
// serial port ("Porta não definida"). Nothing is opened here.
std::unique_ptr<ISerialPort> CreateSerialPort(const std::string& name);

// Port enumeration of the platform, for the configuration screen.
void ListSerialPorts(std::vector<std::string>& list, int maxPorts);
void ListUsbSerialPorts(std::vector<std::string>& list);

}  // namespace qb::platform
