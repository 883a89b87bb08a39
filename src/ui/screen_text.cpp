#include "ui/screen_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/format.h"
#include "base/text_util.h"
#include "platform/serial_error_text.h"

namespace qb::ui {

std::string TextoFalhaAoAtivar(const std::string& porta, const std::string& erro) {
    std::string motivo = erro;
    constexpr std::string_view kPrefixo = "Communication error ";
    if (erro.rfind(kPrefixo, 0) == 0) {
        const std::size_t doisPontos = erro.find(':', kPrefixo.size());
        const std::string codigo = erro.substr(kPrefixo.size(), doisPontos - kPrefixo.size());
        const std::string sistema = doisPontos == std::string::npos ? std::string() : erro.substr(doisPontos + 1);
        char* fim = nullptr;
        const long numero = std::strtol(codigo.c_str(), &fim, 10);
        const std::string palavras = fim != codigo.c_str() ? platform::MotivoFalhaPorta(numero) : std::string();
        motivo = !palavras.empty() ? palavras : "erro de comunicação " + codigo + " (" + text::Trim(sistema) + ")";
    }
    return "Não foi possível ativar a balança na porta " + porta + ": " + motivo +
           ".\nVerifique o cabo, a porta escolhida e se outro programa está usando a porta.";
}

std::string PesoTresDecimais(double peso) {
    if (!std::isfinite(peso)) return FloatToStr(peso);
    char buffer[400];  // enough for the largest double in fixed form
    std::snprintf(buffer, sizeof buffer, "%.3f", peso);
    std::string text = buffer;
    // a value that rounds to zero shows without a sign
    if (text == "-0.000") text = "0.000";
    for (char& c : text)
        if (c == '.') c = Regional().decimalSeparator;
    return text;
}

}  // namespace qb::ui
