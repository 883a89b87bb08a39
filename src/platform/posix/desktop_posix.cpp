/*
 * Reports a desktop when DISPLAY or WAYLAND_DISPLAY exists, even if empty.
 */
#include <cstdlib>

#include "platform/desktop.h"

namespace qb::platform {

bool DesktopAvailable() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

}  // namespace qb::platform
