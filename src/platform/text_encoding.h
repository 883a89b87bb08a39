#pragma once
// Text in the system's ANSI code page.
#include <string>

namespace qb::platform {

// The program works in UTF-8 internally. Files without a byte-order mark
// (the settings file, new log files) are in the system's ANSI code page.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);
}  // namespace qb::platform
