#pragma once
// Portuguese words for the system's reasons why a serial port would not open,
// for the messages a technician reads on screen.
#include <string>

namespace qb::platform {

// The reason for the system error code of a failed port opening, in
// Portuguese; "" for a code without words of its own (the caller then shows
// the system's text).
std::string MotivoFalhaPorta(long code);

}  // namespace qb::platform
