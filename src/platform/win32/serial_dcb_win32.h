#pragma once
// The line settings of a serial port as a Win32 DCB.
#include <windows.h>

#include "platform/serial_port.h"

namespace qb::platform::win32 {

// Writes the settings into dcb, keeping the fields they do not cover (the
// driver's buffer limits and the like). RTS and DTR are raised for every
// handshake; "RTS/CTS" hands RTS to the driver and lets CTS hold the output;
// "XON/XOFF" turns on software flow control both ways; "DTR/DSR" only raises
// DTR: no write ever waits for a DSR line, which many scale cables lack.
void FillDcb(DCB& dcb, const SerialLineSettings& settings);

}  // namespace qb::platform::win32
