// Kept apart: the kernel's termios2 header clashes with <termios.h>.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace qb::platform {

void SetCustomBaud(int fd, int baud) {
    int err = ENOTSUP;
#if defined(__linux__)
    struct termios2 t {};
    // Reads the current settings first, so that only the speed changes and the rest of the line
    // setup is kept.
    if (ioctl(fd, TCGETS2, &t) == 0) {
        // BOTHER is a value within the CBAUD bits, so the old rate is cleared first; it makes the
        // kernel take the speeds as plain numbers.
        t.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
        t.c_cflag |= BOTHER;
        t.c_ispeed = static_cast<speed_t>(baud);
        t.c_ospeed = static_cast<speed_t>(baud);
        if (ioctl(fd, TCSETS2, &t) == 0) return;
    }
    err = errno;
#else
    (void)fd;
    (void)baud;
#endif
    char buf[200];
    std::snprintf(buf, sizeof buf, "Communication error %d: %s", err, std::strerror(err));
    throw Error(buf);
}

}  // namespace qb::platform
