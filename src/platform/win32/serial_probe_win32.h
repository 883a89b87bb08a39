#pragma once
// The port search's test of one COM port, shared by the COM and the USB
// searches.
#include <string>

namespace qb::platform::win32 {

// Opens and closes the port at once. False when the opening fails because
// the port does not exist, another program holds it (Windows never shares a
// COM port: ERROR_ACCESS_DENIED) or it is no device we can drive
// (ERROR_INVALID_DATA); any other failure still names a port that exists.
bool PortaDisponivel(const std::string& name);

}  // namespace qb::platform::win32
