#pragma once
// Number texts of the main window: the integer fields and the weight labels.
#include <string>

#include "scale/scale_parameters.h"

namespace qb::ui {

using scale::TextoParaInteiro;
using scale::TextoParaInteiroOuErro;
using scale::TimeOutEmMs;

// The box after an "Ativar" whose port would not open: the port and the
// reason in Portuguese (the serial layer's "Communication error N: text"
// becomes words a technician can act on).
std::string TextoFalhaAoAtivar(const std::string& porta, const std::string& erro);

// What one reading means in the log and on the status tab.
struct ReadingOnScreen {
    std::string linhaDoLog;  // "" when the code has no line of its own
    std::string mensagem;
};
ReadingOnScreen DescreverLeitura(double peso);

// The text with every path in it (a word holding "/" or "\\") kept on one
// line: a word joiner after each "/", "\\" and "-" of the path, where a box
// would otherwise break "/dev/serial/by-id/usb-Maker_Serial" mid-name.
std::string CaminhosSemQuebra(const std::string& texto);

// Weight with exactly three decimals, at least one integer digit, the
// regional decimal separator ("1,500", "-9,000").
std::string PesoTresDecimais(double peso);

}  // namespace qb::ui
