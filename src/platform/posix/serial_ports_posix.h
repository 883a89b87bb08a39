#pragma once
// Where the POSIX port search looks for serial devices.
#include <string>

namespace qb::platform {

struct SerialDeviceFolders {
    std::string dev = "/dev";                 // ttyS*, ttyUSB*, ttyACM* nodes and udev's serial/by-id, by-path links
    std::string ttyClass = "/sys/class/tty";  // the kernel's view: which UARTs exist
};

// Points ListSerialPorts and ListUsbSerialPorts at another tree (a fake /dev
// and sysfs in the tests); the defaults are the machine's own.
void SetSerialDeviceFoldersForTesting(const SerialDeviceFolders& folders);

}  // namespace qb::platform
