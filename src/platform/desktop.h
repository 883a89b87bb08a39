#pragma once
// The user's desktop: whether there is one, and opening files with it.
#include <string>

namespace qb::platform {

// True when the user's session has a desktop to show windows on: on POSIX a
// display (DISPLAY or WAYLAND_DISPLAY); on Windows always (a desktop program
// runs in the user's session). Without one the program serves headless.
bool DesktopAvailable();

// Opens a file or folder with the desktop's default handler ("open" verb).
// False when it could not be started.
bool ShellOpen(const std::string& path);

}  // namespace qb::platform
