/*
 * Builds the Portuguese texts that the window and its boxes show: why a port would not open, what
 * a reading means, and paths that stay on one line. The functions keep no state between calls. A
 * reading goes through DescreverLeitura, which formats a positive value with PesoTresDecimais and
 * turns the others into messages by their code.
 */
#include "ui/screen_text.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "app/format.h"
#include "base/text_util.h"
#include "platform/serial_error_text.h"
#include "scale/balanca_class.h"

namespace qb::ui {

std::string TextoFalhaAoAtivar(const std::string& porta, const std::string& erro) {
    std::string motivo = erro;
    constexpr std::string_view kPrefixo = "Communication error ";
    // Searching backwards from position 0 tests only the start of the text. An error without this
    // prefix stays as it is and becomes the reason.
    if (erro.rfind(kPrefixo, 0) == 0) {
        // "Communication error 5: Denied" gives codigo "5" and sistema " Denied". Without a colon
        // codigo takes the whole rest of the text.
        const std::size_t doisPontos = erro.find(':', kPrefixo.size());
        const std::string codigo = erro.substr(kPrefixo.size(), doisPontos - kPrefixo.size());
        const std::string sistema = doisPontos == std::string::npos ? std::string() : erro.substr(doisPontos + 1);
        char* fim = nullptr;
        const long numero = std::strtol(codigo.c_str(), &fim, 10);
        // When strtol reads no digit it leaves fim at the start; no words are looked up then, and
        // the raw code goes into the reason.
        const std::string palavras = fim != codigo.c_str() ? platform::MotivoFalhaPorta(numero) : std::string();
        motivo = !palavras.empty() ? palavras : "erro de comunicação " + codigo + " (" + text::Trim(sistema) + ")";
    }
    // a port the user may not open is mended by an access right, not at the cable
    const bool semPermissao = motivo.find("permissão") != std::string::npos;
    // The choice hangs on the word "permissão" in motivo, so rewording the port reasons can change
    // which advice appears.
    const char* conselho = semPermissao
                               ? "Peça ao administrador acesso à porta para este usuário (no Linux, o grupo dialout) "
                                 "e entre de novo na sessão."
                               : "Verifique o cabo, a porta escolhida e se outro programa está usando a porta.";
    return "Não foi possível ativar a balança na porta " + porta + ": " + motivo + ".\n" + conselho;
}

ReadingOnScreen DescreverLeitura(double peso) {
    using namespace scale;
    // Positive values leave here as weights, so only zero or a negative number can match a code
    // below.
    if (peso > 0) return {"Leitura OK! Peso: " + PesoTresDecimais(peso), "Leitura OK!"};
    // a code is read with its fraction cut off: -0.4 is "no weight"
    const double codigo = std::trunc(peso);
    if (codigo == kPesoSemPeso)
        return {"TimeOut! Coloque o produto sobre a Balança!", "TimeOut! Coloque o produto sobre a Balança!"};
    if (codigo == kPesoInstavel) return {"Peso Instavel! Tente Nova Leitura!", "Peso Instavel! Tente Nova Leitura"};
    if (codigo == kPesoNegativo) return {"Peso Negativo!", "Peso Negativo!"};
    if (codigo == kPesoErroComunicacao)
        return {"Erro de Comunicação com  a Balança!", "Erro de Comunicação com  a Balança!"};
    if (codigo == kPesoSobrecarga) return {"Sobrepeso!", "Sobrepeso!"};
    // a code without a text of its own still replaces the last reading's
    return {"", "Leitura sem peso (código " + FloatToStr(peso) + ")"};
}

std::string CaminhosSemQuebra(const std::string& texto) {
    constexpr std::string_view kJuntor = "\u2060";  // WORD JOINER: no break here
    std::string resultado;
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t fim = texto.find_first_of(" \n\t", inicio);
        if (fim == std::string::npos) fim = texto.size();
        const std::string_view palavra(texto.data() + inicio, fim - inicio);
        const bool caminho = palavra.find_first_of("/\\") != std::string_view::npos;
        for (std::size_t i = 0; i < palavra.size(); ++i) {
            resultado += palavra[i];
            const bool quebraAqui = palavra[i] == '/' || palavra[i] == '\\' || palavra[i] == '-';
            // A path's last character gets no joiner, so the line can still end after it. A word
            // without a slash, such as "A-B", is copied unchanged.
            if (caminho && quebraAqui && i + 1 < palavra.size()) resultado += kJuntor;
        }
        if (fim < texto.size()) resultado += texto[fim];
        inicio = fim + 1;
    }
    return resultado;
}

std::string PesoTresDecimais(double peso) { return WeightText(peso); }

}  // namespace qb::ui
