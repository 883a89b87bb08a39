#pragma once
// The weight text conversion shared by the drivers: "." and "," both count as
// the decimal point; a text with one is kilograms, a text without one an
// integer divided by the driver's divisor; a text that is no number maps by
// its first character to a result code, for the letters the driver accepts.
#include <string>
#include <string_view>

namespace qb::scale {

// Status letters and their codes: I -1, N -2, S -10, C -11, E -12. A letter
// not in `letters`, any other character or an empty text gives 0.
double CodigoDaLetra(std::string_view text, std::string_view letters);

// The conversion; e.g. ("1,500", 1000, "INS") gives 1.5, ("1500", 1000, ...)
// 1.5, ("IIIII", 1000, "INS") -1, ("1.2.3", 1000, "INS") 0.
double ConverterTextoPeso(std::string_view text, int divisor, std::string_view letters);

}  // namespace qb::scale
