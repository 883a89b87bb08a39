#pragma once
// Line speeds on POSIX: the standard termios rates, and the others (14400,
// 56000, ...) through the kernel's arbitrary-rate interface where it has one.
#include <termios.h>

namespace qb::platform {

// Puts a standard rate into t; false when the rate has no termios constant.
bool SetStandardBaud(termios& t, int baud);
// Sets a non-standard rate on the open port; throws "Communication error".
void SetCustomBaud(int fd, int baud);

}  // namespace qb::platform
