#include "platform/desktop.h"

namespace qb::platform {

// A program started in a user's session always has that session's desktop,
// whatever the environment says (DISPLAY means nothing here).
bool DesktopAvailable() { return true; }

}  // namespace qb::platform
