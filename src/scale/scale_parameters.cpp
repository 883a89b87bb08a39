/*
 * Turns the texts typed for the scale's settings into integers. TextoParaInteiro does the parsing
 * for the others: TextoParaInteiroOuErro makes an error of its empty result, which
 * ValidarParametros lets through to its caller, while TimeOutEmMs falls back on 3000.
 */
#include "scale/scale_parameters.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "base/errors.h"
#include "platform/serial_device.h"

namespace qb::scale {

// Blanks are not skipped, unlike in ToInt32: " 5" gives nothing.
std::optional<int> TextoParaInteiro(const std::string& texto) {
    const char* first = texto.data();
    const char* last = first + texto.size();
    if (first != last && *first == '+') ++first;  // from_chars takes only '-'
    if (first == last || (*first == '-' && first + 1 == last)) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

int TextoParaInteiroOuErro(const std::string& texto) {
    if (auto value = TextoParaInteiro(texto)) return *value;
    throw Error("'" + texto + "' is not a valid integer value");
}

void ValidarParametros(const ScaleParameters& parametros) {
    platform::TSerialDevice rascunho;  // never opened: its setters only check
    // When both texts are bad, the data-bits error is the one raised.
    rascunho.SetData(TextoParaInteiroOuErro(parametros.dataBits));
    rascunho.SetBaud(TextoParaInteiroOuErro(parametros.baudRate));
}

int TimeOutEmMs(const std::string& segundos) {
    auto value = TextoParaInteiro(segundos);
    if (!value) return 3000;
    // The product is taken in 64 bits so that it can be checked before narrowing: 2147483 gives
    // 2147483000, but 2147484 no longer fits and gives 3000. Zero and negative values pass
    // through.
    const std::int64_t ms = static_cast<std::int64_t>(*value) * 1000;
    if (ms > std::numeric_limits<int>::max() || ms < std::numeric_limits<int>::min()) return 3000;
    return static_cast<int>(ms);
}

}  // namespace qb::scale
