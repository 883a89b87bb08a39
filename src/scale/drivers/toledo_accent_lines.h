#pragma once
// The five-line protocol of the Toledo 2180 and Ti420: every line carries the
// weight right after a grave accent.
#include <string>
#include <string_view>

namespace qb {
class IClock;
}

namespace qb::platform {
class TSerialDevice;
}

namespace qb::scale {

// The six characters after the accent as a decimal number; 0 otherwise.
double InterpretarLinhaToledoCrase(std::string_view linha);

// Reads the five lines, all within timeoutMs on the clock; the weight counts
// when the last three agree, else -1; a failed read gives -9. peso and
// resposta receive the reading and the last line.
void LerLinhasToledoCrase(platform::TSerialDevice& device, const IClock& clock, int timeoutMs, double& peso,
                          std::string& resposta);

}  // namespace qb::scale
