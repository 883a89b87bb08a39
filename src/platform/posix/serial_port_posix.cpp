// Serial ports on POSIX: termios in raw mode over a /dev device (ttyS*,
// ttyUSB*, ttyACM*, a pseudo-terminal /dev/pts/N or a link to one).
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>

#include "base/errors.h"
#include "platform/posix/serial_baud_posix.h"
#include "platform/posix/serial_ports_posix.h"
#include "platform/serial_port.h"

namespace qb::platform {
namespace {

constexpr const char* kUsbPrefix = "USB:";

[[noreturn]] void SystemError(int code) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "Communication error %d: %s", code, std::strerror(code));
    throw Error(buf);
}

// Serial devices belong to the group dialout; a user outside it cannot open
// them, and only the administrator can mend that.
[[noreturn]] void NoAccess(const std::string& port) {
    std::string user;
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr) user = pw->pw_name;
    if (user.empty()) user = std::to_string(geteuid());
    throw Error("O usuário " + user + " não tem acesso à porta " + port + ": adicione-o ao grupo dialout");
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The kinds of device this layer treats as serial ports.
bool IsSerialDevicePath(const std::string& path) {
    if (StartsWith(path, "/dev/pts/")) return AllDigits(path.substr(9));
    for (const char* kind : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"}) {
        if (StartsWith(path, kind)) return AllDigits(path.substr(std::strlen(kind)));
    }
    return false;
}

void ApplySettings(int fd, const SerialLineSettings& s, bool pseudoTerminal) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) SystemError(errno);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (s.data) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        default:
            t.c_cflag |= CS8;
            break;
    }
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (s.parity) {
        case TSerialParity::pNone:
            break;
        case TSerialParity::pOdd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case TSerialParity::pEven:
            t.c_cflag |= PARENB;
            break;
        case TSerialParity::pMark:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case TSerialParity::pSpace:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
    // A line with parity checks it on input, and a line of fewer than eight
    // data bits strips the eighth. (A pseudo-terminal forgets CSIZE and
    // PARENB but keeps these two, so a simulated scale can still see how the
    // program frames its bytes.)
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | ISTRIP);
    if (s.parity != TSerialParity::pNone) t.c_iflag |= INPCK;
    if (s.data < 8) t.c_iflag |= ISTRIP;
    // termios has no 1.5 stop bits; the UARTs that offer it use it only with
    // 5 data bits, where asking for 2 gives 1.5.
    if (s.stop == TSerialStop::s1)
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    if (s.handShake == THandShake::hsXON_XOFF) t.c_iflag |= IXON | IXOFF;
    if (s.handShake == THandShake::hsRTS_CTS) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const bool standard = SetStandardBaud(t, s.baud);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        // A pseudo-terminal keeps 8 data bits and no parity whatever it is
        // asked, and the C library then reports EINVAL although the rest
        // (speed, stop bits, flags) took effect.
        const int err = errno;
        termios now{};
        if (!(pseudoTerminal && err == EINVAL && tcgetattr(fd, &now) == 0 && cfgetospeed(&now) == cfgetospeed(&t)))
            SystemError(err);
    }
    if (!standard) SetCustomBaud(fd, s.baud);
}

void RaiseModemLines(int fd) {
    // Pseudo-terminals and some adapters have no modem lines (ENOTTY, EINVAL):
    // the port works without them.
    int bits = TIOCM_RTS | TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIS, &bits);
}

class PosixSerialPort final : public ISerialPort {
public:
    PosixSerialPort(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}
    ~PosixSerialPort() override { Close(); }

    void Open(const SerialLineSettings& settings) override {
        struct stat st {};
        if (stat(path_.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) throw Error("Porta " + name_ + " não encontrada");
            SystemError(errno);
        }
        if (!S_ISCHR(st.st_mode) || !IsSerialDevicePath(Resolved())) throw Error("Porta não definida");
        const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) throw Error("Porta " + name_ + " não encontrada");
            if (errno == EACCES || errno == EPERM) NoAccess(name_);
            SystemError(errno);
        }
        // An advisory lock rather than TIOCEXCL: root ignores TIOCEXCL, and on a
        // pseudo-terminal it outlives our close.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            SystemError(err);
        }
        // The terminal's own settings go back at close: a port shared with
        // another program, or a user's terminal given as the port, is not left
        // in raw mode.
        haveSaved_ = tcgetattr(fd, &saved_) == 0;
        try {
            ApplySettings(fd, settings, StartsWith(Resolved(), "/dev/pts/"));
        } catch (...) {
            RestoreSaved(fd);
            ::close(fd);
            throw;
        }
        RaiseModemLines(fd);
        fd_ = fd;
    }

    void Configure(const SerialLineSettings& settings) override {
        if (fd_ >= 0) ApplySettings(fd_, settings, StartsWith(Resolved(), "/dev/pts/"));
    }

    void Close() noexcept override {
        if (fd_ < 0) return;
        RestoreSaved(fd_);
        ::close(fd_);  // also drops the lock
        fd_ = -1;
    }

    void Purge() override {
        if (tcflush(fd_, TCIFLUSH) != 0) SystemError(errno);
    }

    int Write(const char* data, int size, int timeoutMs) override {
        pollfd p{fd_, POLLOUT, 0};
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0) {
            if (errno == EINTR) return 0;
            SystemError(errno);
        }
        if (r == 0) return 0;
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return 0;
            SystemError(errno);
        }
        return static_cast<int>(n);
    }

    int BytesWaiting() override {
        int n = 0;
        if (ioctl(fd_, FIONREAD, &n) != 0) SystemError(errno);
        return n;
    }

    bool WaitForBytes(int timeoutMs) override {
        pollfd p{fd_, POLLIN, 0};
        int r;
        do r = poll(&p, 1, timeoutMs);
        while (r < 0 && errno == EINTR);
        if (r < 0) SystemError(errno);
        return r > 0 && (p.revents & POLLIN) != 0 && BytesWaiting() > 0;
    }

    std::string Read(int maxBytes) override {
        std::string buf(static_cast<size_t>(std::max(maxBytes, 1)), '\0');
        const ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return {};
            SystemError(errno);
        }
        buf.resize(static_cast<size_t>(n));
        return buf;
    }

private:
    std::string Resolved() const {
        std::error_code ec;
        const auto p = std::filesystem::canonical(path_, ec);
        return ec ? path_ : p.string();
    }

    void RestoreSaved(int fd) const noexcept {
        if (haveSaved_) (void)tcsetattr(fd, TCSANOW, &saved_);
    }

    std::string name_;
    std::string path_;
    int fd_ = -1;
    termios saved_{};  // the terminal's settings before Open
    bool haveSaved_ = false;
};

SerialDeviceFolders& Folders() {
    static SerialDeviceFolders folders;
    return folders;
}

// Numeric order within a kind: ttyS2 before ttyS10.
std::vector<std::string> DevicesOfKind(const char* prefix) {
    const std::string& dev = Folders().dev;
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dev, ec)) {
        const std::string name = e.path().filename().string();
        if (!StartsWith(name, prefix)) continue;
        const std::string number = name.substr(std::strlen(prefix));
        if (AllDigits(number) && number.size() < 10) found.emplace_back(std::stol(number), name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

// ttyS* nodes exist for every possible UART; only those the kernel found
// hardware for have a driver-bound device in sysfs with a known type.
bool UartPresent(const std::string& name) {
    const std::string tty = Folders().ttyClass + "/" + name;
    std::error_code ec;
    if (!std::filesystem::exists(tty + "/device/driver", ec)) return false;
    FILE* f = std::fopen((tty + "/type").c_str(), "r");
    if (f == nullptr) return true;
    int type = 0;
    const bool read = std::fscanf(f, "%d", &type) == 1;
    std::fclose(f);
    return !read || type != 0;
}

// Another program holds the port: it opened it for exclusive use (TIOCEXCL,
// the open fails with EBUSY) or holds the advisory lock that PosixSerialPort
// takes. The probe takes that lock only when it is free and lets it go at
// once; the holder's descriptor stays open, so the line is not hung up.
// Ports that cannot be opened for another reason (no permission) stay in the
// list: activation then says why.
bool PortBusy(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

// The name of a device node that survives a re-plug: udev's link under
// serial/by-id (maker, model and serial number of the adapter) or, for an
// adapter without a serial number, serial/by-path (the USB socket); the
// node itself (ttyUSB0, numbered in the order of plugging) when neither
// exists.
std::string StableName(const std::string& node) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path device = fs::canonical(node, ec);
    if (ec) return node;
    for (const char* folder : {"/serial/by-id", "/serial/by-path"}) {
        std::vector<std::string> links;
        for (const auto& e : fs::directory_iterator(Folders().dev + folder, ec)) {
            std::error_code linkEc;
            if (e.is_symlink(linkEc) && fs::canonical(e.path(), linkEc) == device && !linkEc)
                links.push_back(e.path().string());
        }
        if (!links.empty()) return *std::min_element(links.begin(), links.end());
    }
    return node;
}

}  // namespace

std::unique_ptr<ISerialPort> CreateSerialPort(const std::string& name) {
    std::string path = name;
    // "USB:ttyUSB0": how earlier versions listed adapters; still in saved settings.
    if (StartsWith(name, kUsbPrefix)) {
        const std::string device = name.substr(std::strlen(kUsbPrefix));
        if (device.empty() || device.find('/') != std::string::npos) return nullptr;
        path = "/dev/" + device;
        if (!IsSerialDevicePath(path)) return nullptr;
    } else if (!StartsWith(name, "/")) {
        return nullptr;
    }
    return std::make_unique<PosixSerialPort>(name, path);
}

// Both searches append to the list they are given: the configuration screen
// hands them one list, the machine's own serial ports first, then the USB
// adapters. Each device appears once; ports held by another program are left
// out.
void ListSerialPorts(std::vector<std::string>& list, int maxPorts) {
    int added = 0;
    for (const std::string& name : DevicesOfKind("ttyS")) {
        if (added >= maxPorts) return;
        const std::string path = Folders().dev + "/" + name;
        if (!UartPresent(name) || PortBusy(path)) continue;
        list.push_back(path);
        ++added;
    }
}

// USB serial adapters (ttyUSB*, ttyACM*), in the order of their nodes, each
// under its stable name.
void ListUsbSerialPorts(std::vector<std::string>& list) {
    for (const char* kind : {"ttyUSB", "ttyACM"})
        for (const std::string& name : DevicesOfKind(kind)) {
            const std::string path = Folders().dev + "/" + name;
            if (!PortBusy(path)) list.push_back(StableName(path));
        }
}

void SetSerialDeviceFoldersForTesting(const SerialDeviceFolders& folders) { Folders() = folders; }

}  // namespace qb::platform
