#include "scale/detection/detect_command.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "scale/balanca.h"

namespace qb::scale::detection {
namespace {

// The texts the configuration screen stores, by enumeration ordinal.
constexpr const char* kParityTexts[] = {"none", "odd", "even", "mark", "space"};
constexpr const char* kStopTexts[] = {"s1", "s1,5", "s2"};

std::string WeightText(double kg) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", kg);
    return buf;
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

}  // namespace

bool IsDetectCommand(const std::vector<std::string>& args) { return !args.empty() && args.front() == kDetectOption; }

std::vector<std::string> SettingsLines(const DetectionResult& r, const std::string& porta) {
    return {
        "ModeloBalanca=" + std::string(kModelNames[r.model]),
        "BaudRateBalanca=" + std::to_string(r.line.baud),
        "DataBitsBalanca=" + std::to_string(r.line.data),
        "ParityBalanca=" + std::string(kParityTexts[static_cast<int>(r.line.parity)]),
        "StopBitsBalanca=" + std::string(kStopTexts[static_cast<int>(r.line.stop)]),
        "HandShakeBalanca=Nenhum",
        "PortaSerialBalanca=" + porta,
    };
}

std::vector<std::string> AmbiguityLines(const DetectionResult& r) {
    std::vector<std::string> lines;
    for (double w : r.weights) {
        std::string modelos;
        for (const Claim& c : r.readings)
            if (SameReading(c.reading, w)) modelos += (modelos.empty() ? "" : ", ") + std::string(kModelNames[c.model]);
        lines.push_back(WeightText(w) + " kg: " + modelos);
    }
    return lines;
}

int RunDetectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const DetectionOptions& options) {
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
        err << "[" << static_cast<int>(p.fraction * 100) << "%] " << p.step << "\n";
    });
    if (!r.found) {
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
    out.flush();
    if (r.ambiguous) {
        err << "Balança encontrada na porta " << porta << " a " << r.line.Text()
            << ", mas os modelos abaixo leem a mesma resposta com pesos diferentes; compare com o visor da balança e "
               "escolha o modelo:\n";
        for (const std::string& line : AmbiguityLines(r)) err << "  " << line << "\n";
        return 3;
    }
    std::string grupo;
    for (TBalancaModelo m : r.group) grupo += (grupo.empty() ? "" : ", ") + std::string(kModelNames[m]);
    err << "Balança encontrada na porta " << porta << ": " << kModelNames[r.model] << " a " << r.line.Text()
        << ", peso lido " << WeightText(r.weight) << " (modelos que leem a mesma resposta: " << grupo << ")\n";
    return 0;
}

}  // namespace qb::scale::detection
