// scale_simulator: a retail scale on a pseudo-terminal, for integrators and tests.
//
//   scale_simulator --model Filizola [--weight 1.234] [--link /tmp/scale] [--line 9600,8,N,1]
//
// --line gives the scale's own speed, data bits, parity and stop bits
// (default 9600,8,N,1; --baud N sets the speed alone). Before it reads a
// request and before each reply it looks at the settings the program put on
// the terminal: when they frame bytes differently, the requests reach it and
// its replies reach the program as a real mismatched line would carry them
// (each end clocking the other's bits at its own speed and framing), so a
// request rarely survives and a reply arrives as framing noise.
//
// Prints the slave path of the pseudo-terminal as its first line; a program
// opens that path (or the link) as its serial port. Commands on standard input,
// one per line, each answered on standard output by "ok" (or "count N", or
// "error ..."):
//   weight KG       stable weight KG (also ends negative/overweight/silent/garbage)
//   unstable N      the next N replies report an unstable weight
//   negative | overweight | stable
//   silent | talk   stop / resume answering
//   garbage | clean replies of random bytes / proper frames
//   split MS        send each reply in two writes MS apart (0: in one write)
//   delay MS        extra time before each reply
//   decimals 1..4   decimal places: 2 or 3 for Toledo A, P03 and B; 1 to 4 for
//                   the continuous frame (ToledoContinuous, Toledo9091Continuous)
//   increment 1|2|5 display increment in the continuous frame's status word A
//   checksum on|off the continuous frame ends with its checksum byte
//   counting        counting mode: the weight's number is a count of pieces
//                   (Digitron_ULStream); "weight KG" ends it
//   stream          a scale gone wild: its frames back to back without end,
//                   every CR turned into LF, whether asked or not
//   trickle MS      one byte of its frame every MS milliseconds without end,
//                   never a CR, whether asked or not (0: off)
//                   ("weight KG" ends both)
//   count | reset   requests received so far / set it back to 0 (with the bytes)
//   received        every byte received since the start or the last "reset",
//                   answered "received HEX" (two hex digits a byte, the last 4096)
//   quit
// Every request received is also reported on standard error ("request N").
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "line_format.h"
#include "model_frames.h"
#include "scale_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using qb::sim::ScaleState;

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

struct PendingWrite {
    Clock::time_point due;
    std::string bytes;
};

void Usage() {
    std::fprintf(
        stderr,
        "usage: scale_simulator --model NAME [--weight KG] [--link PATH] [--line BAUD,DATA,PARITY,STOP] [--baud N] "
        "[--interval MS]\nmodels:");
    for (const auto& m : qb::sim::AllModelFrames())
        std::fprintf(stderr, " %.*s", static_cast<int>(m.name.size()), m.name.data());
    std::fprintf(stderr, "\n");
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// A frame with its line ends turned into LF: lines that a CR-terminated line
// read never completes.
std::string WithoutCr(std::string frame) {
    for (char& c : frame)
        if (c == '\r') c = '\n';
    return frame;
}

// The line settings the program has put on the terminal.
qb::sim::LineFormat ProgramLine(int slave) {
    qb::sim::LineFormat f;
    termios t{};
    if (tcgetattr(slave, &t) != 0) return f;
    static const struct {
        speed_t code;
        int baud;
    } kSpeeds[] = {{B50, 50},       {B75, 75},         {B110, 110},      {B134, 134},     {B150, 150},
                   {B200, 200},     {B300, 300},       {B600, 600},      {B1200, 1200},   {B1800, 1800},
                   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},    {B19200, 19200}, {B38400, 38400},
                   {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
    f.baud = 0;  // a speed without a code of its own: no byte gets through
    for (const auto& s : kSpeeds)
        if (cfgetospeed(&t) == s.code) f.baud = s.baud;
    // A Linux pseudo-terminal keeps CS8 and clears PARENB whatever the program
    // asks; the program's port marks a line with parity by INPCK and one of
    // fewer than eight data bits by ISTRIP, which the terminal keeps.
    switch (t.c_cflag & CSIZE) {
        case CS5:
            f.data = 5;
            break;
        case CS6:
            f.data = 6;
            break;
        case CS7:
            f.data = 7;
            break;
        default:
            f.data = (t.c_iflag & ISTRIP) ? 7 : 8;
            break;
    }
    if (!(t.c_cflag & PARENB) && !(t.c_iflag & INPCK))
        f.parity = 'N';
    else if (t.c_cflag & CMSPAR)
        f.parity = (t.c_cflag & PARODD) ? 'M' : 'S';
    else
        f.parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    f.stop = (t.c_cflag & CSTOPB) ? 2 : 1;
    f.checkParity = (t.c_iflag & INPCK) != 0;
    return f;
}

// Puts the scale's own settings on the terminal, as a program that never
// touches them would find a line that works.
void SetLine(int slave, const qb::sim::LineFormat& f) {
    termios t{};
    if (tcgetattr(slave, &t) != 0) return;
    cfmakeraw(&t);
    const speed_t code = f.baud == 2400    ? B2400
                         : f.baud == 4800  ? B4800
                         : f.baud == 19200 ? B19200
                         : f.baud == 1200  ? B1200
                         : f.baud == 38400 ? B38400
                         : f.baud == 57600 ? B57600
                                           : B9600;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= f.data == 5 ? CS5 : f.data == 6 ? CS6 : f.data == 7 ? CS7 : CS8;
    if (f.parity != 'N') t.c_cflag |= PARENB;
    if (f.parity == 'O' || f.parity == 'M') t.c_cflag |= PARODD;
    if (f.parity == 'M' || f.parity == 'S') t.c_cflag |= CMSPAR;
    if (f.stop == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | ISTRIP);
    if (f.parity != 'N') t.c_iflag |= INPCK;
    if (f.data < 8) t.c_iflag |= ISTRIP;
    tcsetattr(slave, TCSANOW, &t);
}

// Time the bytes take on a line of the given speed (10 bits a byte).
Clock::duration LineTime(size_t bytes, int baud) {
    if (baud <= 0) return Clock::duration::zero();
    return std::chrono::microseconds(static_cast<long long>(bytes) * 10 * 1000000 / baud);
}

}  // namespace

int main(int argc, char** argv) {
    std::string modelName = "Generica", link;
    ScaleState state;
    qb::sim::LineFormat line;
    int intervalMs = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--model" && hasValue)
            modelName = argv[++i];
        else if (a == "--weight" && hasValue)
            state.Apply("weight " + std::string(argv[++i]));
        else if (a == "--link" && hasValue)
            link = argv[++i];
        else if (a == "--baud" && hasValue)
            line.baud = std::atoi(argv[++i]);
        else if (a == "--line" && hasValue) {
            if (!qb::sim::ParseLineFormat(argv[++i], line)) {
                std::fprintf(stderr, "bad --line: %s (expected e.g. 4800,7,E,1)\n", argv[i]);
                return 2;
            }
        } else if (a == "--interval" && hasValue)
            intervalMs = std::max(1, std::atoi(argv[++i]));
        else {
            Usage();
            return 2;
        }
    }
    const qb::sim::ModelFrames* model = qb::sim::FindModelFrames(modelName);
    if (model == nullptr) {
        std::fprintf(stderr, "unknown model: %s\n", modelName.c_str());
        Usage();
        return 2;
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    const std::string slavePath = ptsname(master);
    // Keeping the slave open ourselves makes the terminal raw before the
    // program under test opens it, and keeps the master readable while that
    // program closes and re-opens the port.
    const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (slave < 0 || tcgetattr(slave, &t) != 0) {
        std::perror("slave");
        return 1;
    }
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    SetLine(slave, line);
    const int baud = line.baud;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    if (!link.empty()) {
        unlink(link.c_str());
        if (symlink(slavePath.c_str(), link.c_str()) != 0) {
            std::perror("symlink");
            return 1;
        }
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    std::cout << slavePath << std::endl;

    std::mt19937 random(12345);
    std::vector<PendingWrite> pending;
    std::string received, stdinBuffer;
    std::string wire;  // every byte received, for "received"
    long long requests = 0;
    bool stdinOpen = true;
    auto nextStream = Clock::now();
    auto nextTrickle = Clock::now();
    size_t trickleAt = 0;

    // What the program reads of bytes the scale sends, given the settings it
    // has on the terminal at this moment.
    auto toProgram = [&](const std::string& bytes) {
        const auto program = ProgramLine(slave);
        if (program.SameFraming(line)) return WriteAll(master, bytes);
        const std::string heard = qb::sim::Reclock(bytes, line, program);
        return heard.empty() || WriteAll(master, heard);
    };

    auto queueReply = [&](Clock::time_point when) {
        std::string bytes;
        if (state.garbage) {
            bytes.resize(8 + random() % 24);
            for (char& c : bytes) c = static_cast<char>(random() % 256);
        } else {
            bytes = model->frame(state.NextReading());
        }
        when += LineTime(bytes.size(), baud) + std::chrono::milliseconds(state.delayMs);
        if (state.splitMs > 0 && bytes.size() > 1) {
            const size_t half = bytes.size() / 2;
            pending.push_back({when, bytes.substr(0, half)});
            pending.push_back({when + std::chrono::milliseconds(state.splitMs), bytes.substr(half)});
        } else {
            pending.push_back({when, bytes});
        }
    };

    while (!gStop && (stdinOpen || !pending.empty())) {
        auto now = Clock::now();
        int timeoutMs = 1000;
        for (const auto& p : pending) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count();
            timeoutMs = std::max(0, std::min<int>(timeoutMs, static_cast<int>(ms)));
        }
        if (model->request.empty()) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(nextStream - now).count();
            timeoutMs = std::max(0, std::min<int>(timeoutMs, static_cast<int>(ms)));
        }
        if (state.trickleMs > 0) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(nextTrickle - now).count();
            timeoutMs = std::max(0, std::min<int>(timeoutMs, static_cast<int>(ms)));
        }
        if (state.stream && pending.empty()) timeoutMs = 0;
        pollfd fds[2] = {{master, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) break;
        now = Clock::now();

        if (fds[0].revents & POLLIN) {
            char buf[512];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                std::string bytes(buf, static_cast<size_t>(n));
                if (const auto program = ProgramLine(slave); !program.SameFraming(line))
                    bytes = qb::sim::Reclock(bytes, program, line);
                received += bytes;
                wire += bytes;
                if (wire.size() > 4096) wire.erase(0, wire.size() - 4096);
            }
            if (!model->request.empty()) {
                size_t at;
                while ((at = received.find(model->request)) != std::string::npos) {
                    received.erase(0, at + model->request.size());
                    ++requests;
                    std::fprintf(stderr, "request %lld\n", requests);
                    if (state.Answers()) queueReply(now + LineTime(model->request.size(), baud));
                }
                if (received.size() > 4096) received.erase(0, received.size() - 64);
            } else {
                received.clear();
            }
        }
        if (state.stream && pending.empty()) {
            const std::string frame = WithoutCr(model->frame(state.NextReading()));
            pending.push_back({now + LineTime(frame.size(), baud), frame});
        }
        if (state.trickleMs > 0 && now >= nextTrickle) {
            std::string frame = model->frame(state.NextReading());
            frame.erase(std::remove(frame.begin(), frame.end(), '\r'), frame.end());
            if (frame.empty()) frame = "0";
            toProgram(std::string(1, frame[trickleAt++ % frame.size()]));
            nextTrickle = now + std::chrono::milliseconds(state.trickleMs);
        }
        if (model->request.empty() && now >= nextStream) {
            if (state.Answers()) queueReply(now);
            nextStream = now + std::chrono::milliseconds(intervalMs);
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[512];
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;
                pending.clear();
            } else {
                stdinBuffer.append(buf, static_cast<size_t>(n));
            }
            size_t eol;
            while ((eol = stdinBuffer.find('\n')) != std::string::npos) {
                std::string line = stdinBuffer.substr(0, eol);
                stdinBuffer.erase(0, eol + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                if (line == "quit") {
                    gStop = 1;
                    std::cout << "ok" << std::endl;
                } else if (line == "count") {
                    std::cout << "count " << requests << std::endl;
                } else if (line == "received") {
                    std::cout << "received " << Hex(wire) << std::endl;
                } else if (line == "reset") {
                    requests = 0;
                    wire.clear();
                    std::cout << "ok" << std::endl;
                } else {
                    const std::string error = state.Apply(line);
                    std::cout << (error.empty() ? "ok" : "error " + error) << std::endl;
                }
            }
        }
        for (size_t i = 0; i < pending.size();) {
            if (pending[i].due <= now) {
                toProgram(pending[i].bytes);
                pending.erase(pending.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
    if (!link.empty()) unlink(link.c_str());
    close(slave);
    close(master);
    return 0;
}
