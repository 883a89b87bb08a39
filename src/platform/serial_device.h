#pragma once
// TSerialDevice: the serial port under the scale component.
//
// The public surface below is what the scale code relies on; the operating
// system part (termios / Win32 comm API) sits behind it in posix/ and win32/.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qb {
class IClock;
}

namespace qb::platform {

enum class TSerialParity { pNone, pOdd, pEven, pMark, pSpace };
enum class TSerialStop { s1, s1eMeio, s2 };
enum class THandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

class ISerialPort;  // the operating-system side of one open port (serial_port.h)

class TSerialDevice {
public:
    TSerialDevice();
    ~TSerialDevice();
    TSerialDevice(const TSerialDevice&) = delete;
    TSerialDevice& operator=(const TSerialDevice&) = delete;

    std::string Porta() const;
    void SetPorta(const std::string& name);
    int Baud() const;
    void SetBaud(int value);
    int Data() const;
    void SetData(int value);
    TSerialParity Parity() const;
    void SetParity(TSerialParity value);
    TSerialStop Stop() const;
    void SetStop(TSerialStop value);
    THandShake HandShake() const;
    void SetHandShake(THandShake value);
    void SetDefaultValues();
    int TimeOut() const;  // seconds
    void SetTimeOut(int seconds);

    void Ativar();
    void Desativar();
    bool Ativo() const;

    void Limpar();
    void EnviaString(const std::string& bytes);
    // byteCount 0 and an empty terminator: the bytes waiting, or those that
    // arrive within timeoutMs. With a terminator: one line, the bytes after the
    // terminator kept for the next read. A line or a byte count must be
    // complete within timeoutMs as a whole: each wait gets the time left, so a
    // device that trickles bytes or never sends the terminator cannot hold the
    // read longer.
    std::string LeString(int timeoutMs, int byteCount = 0, const std::string& terminator = std::string());
    int BytesParaLer();

    // Port enumeration for the configuration screen; both append to the
    // list. AcharPortasSeriais: the machine's serial ports (COM1..COMmaxPorts,
    // or the UARTs that exist). AcharPortasUSB: the USB serial adapters not
    // already in the list, each under the name that survives a re-plug (its
    // COM name; /dev/serial/by-id/… where udev made one). Ports that another
    // program holds are left out of both.
    static void AcharPortasSeriais(std::vector<std::string>& list, int maxPorts);
    static void AcharPortasUSB(std::vector<std::string>& list);

    // The time base of the reads' time-outs (nullptr: the steady clock). The
    // scale component hands over its own, so that reads and the pauses between
    // them are measured on one clock.
    void SetClock(const IClock* clock);

    // Tests of protocol logic replace the operating-system port with a fake one.
    using PortFactory = std::function<std::unique_ptr<ISerialPort>(const std::string& name)>;
    void SetPortFactoryForTesting(std::unique_ptr<ISerialPort> (*factory)(const std::string&));
    // A port of the program's own making in place of the operating system's
    // (the scale detection replays captured replies through the drivers with
    // it). An empty factory restores the operating system's port.
    void SetPortFactory(PortFactory factory);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qb::platform
