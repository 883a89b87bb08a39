#pragma once
// Opening a file by name as itself: a link (any reparse point) put at the
// name is opened as the link and refused, never followed; a folder is refused.
#include <windows.h>

#include <string>

#include "platform/win32/wide_text.h"

namespace qb::platform::win32 {

// The code GetLastError() gives after OpenRegularFile refused a link.
inline constexpr DWORD kLinkRefused = ERROR_CANT_ACCESS_FILE;

// An invalid handle, with the reason in error, when the file cannot be
// opened or is no regular file; GetLastError() then tells which
// (kLinkRefused for a link, ERROR_DIRECTORY for a folder).
UniqueHandle OpenRegularFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, std::string& error);

}  // namespace qb::platform::win32
