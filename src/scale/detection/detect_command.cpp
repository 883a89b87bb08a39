/*
 * Runs the scale detection from the command line and reports it in two streams. The settings lines
 * go to the output stream alone, so they can be redirected or pasted as they are, while usage,
 * progress, errors and explanations go to the error stream. The arguments are checked before any
 * scale object exists; the result of the detection then decides the texts and the exit code.
 */
#include "scale/detection/detect_command.h"

#include <algorithm>
#include <ostream>

#include "app/format.h"
#include "scale/balanca.h"
#include "scale/serial_texts.h"

namespace qb::scale::detection {
namespace {

// The cast matters for accented letters in UTF-8: their bytes can be negative as plain char and
// would then count as below 0x20.
bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// The settings file's lines for a finding, in the file's own texts.
std::vector<std::string> SettingsLines(const DetectionResult& r, const std::string& porta) {
    // The handshake line is fixed to hsNenhum; model, speed, data bits, parity and stop bits come
    // from the finding.
    return {
        "ModeloBalanca=" + std::string(kModelNames[r.model]),
        "BaudRateBalanca=" + std::to_string(r.line.baud),
        "DataBitsBalanca=" + std::to_string(r.line.data),
        "ParityBalanca=" + ParityText(r.line.parity),
        "StopBitsBalanca=" + StopBitsText(r.line.stop),
        "HandShakeBalanca=" + HandShakeText(platform::THandShake::hsNenhum),
        "PortaSerialBalanca=" + porta,
    };
}

// One line per distinct weight of an ambiguous finding: "1.500 kg: Toledo2090".
std::vector<std::string> AmbiguityLines(const DetectionResult& r) {
    std::vector<std::string> lines;
    for (double w : r.weights) lines.push_back(WeightText(w) + " kg: " + ModelsReading(r, w));
    return lines;
}

}  // namespace

// The emptiness test must come first, since front() on an empty vector is undefined.
bool IsDetectCommand(const std::vector<std::string>& args) { return !args.empty() && args.front() == kDetectOption; }

int RunDetectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const DetectionOptions& options) {
    // args[0] is the option itself, so the port is the second argument. An empty one counts as
    // missing.
    if (args.size() < 2 || args[1].empty()) {
        err << "Uso: QuembaBalanca --detectar PORTA\n";
        return 2;
    }
    const std::string& porta = args[1];
    // the port's name goes into the lines a technician pastes: a newline in
    // it would add a line of its own
    if (HasControlCharacter(porta)) {
        err << "Nome de porta inválido: contém caracteres de controle\n";
        return 2;
    }
    TBalanca balanca;
    const DetectionResult r = DetectarBalanca(balanca, porta, options, [&](const DetectionProgress& p) {
        // The cast cuts the decimals off: a fraction of 0.379 shows as 37%.
        err << "[" << static_cast<int>(p.fraction * 100) << "%] " << p.step << "\n";
    });
    if (!r.found) {
        // An error text means the port could not be used, so the list of attempts is printed only
        // when the search ran without one.
        if (!r.error.empty()) {
            err << "Não foi possível usar a porta " << porta << ": " << r.error << "\n";
        } else {
            err << "Nenhuma balança encontrada na porta " << porta << "\n";
            if (r.timedOut) err << "Tempo de detecção esgotado.\n";
            for (const std::string& t : r.tried) err << "  " << t << "\n";
        }
        return 1;
    }
    for (const std::string& line : SettingsLines(r, porta)) out << line << "\n";
    // Flushed before the explanation goes to the other stream, so the settings block comes first
    // when both share a console.
    out.flush();
    if (r.ambiguous) {
        err << "Balança encontrada na porta " << porta << " a " << r.line.Text()
            << ", mas os modelos abaixo leem a mesma resposta com pesos diferentes; compare com o visor da balança e "
               "escolha o modelo:\n";
        for (const std::string& line : AmbiguityLines(r)) err << "  " << line << "\n";
        return 3;
    }
    err << "Balança encontrada na porta " << porta << ": " << kModelNames[r.model] << " a " << r.line.Text()
        << ", peso lido " << WeightText(r.weight) << " (modelos que leem a mesma resposta: " << ModelNamesText(r.group)
        << ")\n";
    return 0;
}

}  // namespace qb::scale::detection
