#pragma once
// The line settings' texts that the configuration screen lists and the
// settings file keeps, in the order of the enumerations (an entry's position is
// the enumeration's ordinal).
#include <array>
#include <string>
#include <string_view>

#include "platform/serial_device.h"

namespace qb::scale {

inline constexpr std::array<std::string_view, 5> kParityTexts = {"none", "odd", "even", "mark", "space"};
inline constexpr std::array<std::string_view, 3> kStopBitsTexts = {"s1", "s1,5", "s2"};
inline constexpr std::array<std::string_view, 4> kHandShakeTexts = {"Nenhum", "XON/XOFF", "RTS/CTS", "DTR/DSR"};

inline std::string ParityText(platform::TSerialParity parity) {
    return std::string(kParityTexts[static_cast<int>(parity)]);
}
inline std::string StopBitsText(platform::TSerialStop stop) {
    return std::string(kStopBitsTexts[static_cast<int>(stop)]);
}
inline std::string HandShakeText(platform::THandShake handShake) {
    return std::string(kHandShakeTexts[static_cast<int>(handShake)]);
}

}  // namespace qb::scale
