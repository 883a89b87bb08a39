#pragma once
// Number texts of the main window: the integer fields and the weight labels.
#include <optional>
#include <string>

namespace qb::ui {

// Decimal integer (optional sign, digits, fits 32 bits); nullopt otherwise.
std::optional<int> TextoParaInteiro(const std::string& texto);
// The same, raising qb::Error "'<text>' is not a valid integer value".
int TextoParaInteiroOuErro(const std::string& texto);

// Reading time-out in milliseconds: the seconds text times 1000; 3000 when
// the text is no integer or the product does not fit 32 bits.
int TimeOutEmMs(const std::string& segundos);

// Weight with exactly three decimals, at least one integer digit, the
// regional decimal separator ("1,500", "-9,000").
std::string PesoTresDecimais(double peso);

}  // namespace qb::ui
