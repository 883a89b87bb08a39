#include "scale/drivers/balanca_saturno.h"

#include "scale/reading_vocabulary.h"

namespace qb::scale {

namespace {

void RemoverTodos(std::string& texto, std::string_view marca) {
    for (size_t at = texto.find(marca); at != std::string::npos; at = texto.find(marca, at))
        texto.erase(at, marca.size());
}

}  // namespace

TBalancaSaturno::TBalancaSaturno(TBalanca* owner) : TBalancaClass(owner) { fpModeloStr = "Saturno"; }

double TBalancaSaturno::InterpretarRepostaPeso(const std::string& aResposta) {
    std::string texto = Trimmed(aResposta);
    if (texto.empty()) return kPesoSemPeso;
    // digits may arrive with the high bit set (B0..B9)
    for (char& c : texto) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xB0 && b <= 0xB9) c = static_cast<char>('0' + (b & 0x0F));
    }
    RemoverTodos(texto, "[CR]");
    RemoverTodos(texto, "[LF]");
    RemoverTodos(texto, std::string_view(&CR, 1));
    RemoverTodos(texto, std::string_view(&LF, 1));
    texto = Upper(Trimmed(texto));
    if (texto.empty()) return kPesoSemPeso;
    const size_t fim = texto.find('E') != std::string::npos ? texto.find('E') : texto.find('O');
    texto = fim == std::string::npos ? texto.substr(0, 9) : texto.substr(0, fim);
    if (texto.empty()) return kPesoSemPeso;
    // read with the machine's own separator only: a point fails on a comma machine
    return DecimalOrStatus(texto, "INS", kPesoSemPeso);
}

}  // namespace qb::scale
