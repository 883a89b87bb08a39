#pragma once
// The scale parameters as the configuration screen last published them:
// positions of the lists (-1: no selection) and the texts of the other
// fields, exactly as typed. Activation and reading take them from here, so
// the thread that uses the scale never has to ask the UI thread.
#include <optional>
#include <string>

namespace qb::scale {

struct ScaleParameters {
    int modelo = -1;
    int handShake = -1;
    int parity = -1;
    int stop = -1;
    std::string dataBits;
    std::string baudRate;
    std::string porta;
    std::string timeOut;  // seconds, as typed

    bool operator==(const ScaleParameters&) const = default;
};

// Decimal integer (optional sign, digits, fits 32 bits); nullopt otherwise.
std::optional<int> TextoParaInteiro(const std::string& texto);
// The same, raising qb::Error "'<text>' is not a valid integer value".
int TextoParaInteiroOuErro(const std::string& texto);

// Raises the error that handing these parameters to the scale would raise
// (a data-bits or baud-rate text that is no integer, or out of the port's
// range), without touching the scale.
void ValidarParametros(const ScaleParameters& parametros);

// Reading time-out in milliseconds: the seconds text times 1000; 3000 when
// the text is no integer or the product does not fit 32 bits.
int TimeOutEmMs(const std::string& segundos);

}  // namespace qb::scale
