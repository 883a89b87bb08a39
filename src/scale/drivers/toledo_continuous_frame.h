#pragma once
// The Toledo continuous output frame, sent by Toledo and Mettler indicators
// and by every indicator that offers a Toledo-compatible output:
//
//   STX, status words A, B and C, six digits of weight, six digits of tare
//   (no sign, no point), CR, then an optional checksum byte (the two's
//   complement of the 7-bit sum of every byte before it, STX and CR included).
//
// Status word A, bits 0-2: where the decimal point stands (code 3 one decimal,
// 4 two, 5 three, 6 four); bits 3-4: the display increment (1, 2 or 5).
// Status word B: bit 1 negative, bit 2 over capacity, bit 3 in motion.
// Bits 5-7 of every status word differ between indicators (bit 7 may carry
// parity), so they are never checked.
#include <optional>
#include <string_view>

namespace qb::scale {

// The result code that status word B gives (over capacity -10, negative -2,
// in motion -1, checked in that order); nothing when it reports a weight.
std::optional<double> StatusWordBCode(char statusB);

// The reading of the last frame in the reply (a frame cut off by the end of
// the read passed over) when it is a well-formed continuous frame: a frame
// is well formed when its decimal code is 3 to 6, its twelve digits are digits
// and its CR stands where it belongs. The weight is divided as that frame's
// own status word A says. A checksum byte after the CR (any byte but the next
// frame's STX) must match, otherwise the reading is -9. Nothing when the
// reply holds no well-formed frame.
std::optional<double> ReadContinuousFrame(std::string_view reply);

}  // namespace qb::scale
