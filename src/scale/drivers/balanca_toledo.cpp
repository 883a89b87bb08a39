#include "scale/drivers/balanca_toledo.h"

#include <chrono>

#include "base/clock.h"
#include "scale/drivers/toledo_continuous_frame.h"
#include "scale/reading_vocabulary.h"
#include "scale/weight_text.h"

namespace qb::scale {
namespace {

constexpr std::string_view kSTX(&STX, 1);
constexpr std::string_view kETX(&ETX, 1);
constexpr std::string_view kCR(&CR, 1);
constexpr char ACK = '\x06';

// Bit 3 of a status byte: the scale shows two decimal places.
bool DuasCasas(char status) { return (static_cast<unsigned char>(status) & 0x08) != 0; }

int UltimoSTX(const std::string& r) { return LastPos(kSTX, r); }

// A weight sent with its sign: "-" then a digit (the older Prix protocol
// writes the sign and the point into its six characters).
bool PesoComSinalNegativo(const std::string& texto) {
    return texto.size() >= 2 && texto[0] == '-' && texto[1] >= '0' && texto[1] <= '9';
}

// Start and end (1-based, inclusive) of the P03 frame: from the first STX (the
// first byte when none) to the first CR after it (the last byte when none).
std::pair<int, int> QuadroP03(const std::string& r) {
    const int stx = Pos(kSTX, r);
    const int cr = Pos(kCR, r, stx + 1);
    return {stx > 0 ? stx : 1, cr > 0 ? cr : static_cast<int>(r.size())};
}

}  // namespace

TBalancaToledo::TBalancaToledo(TBalanca* owner) : TBalancaSelfCheckout(owner) { fpModeloStr = "Toledo"; }

void TBalancaToledo::LeSerial(int MillisecTimeOut) {
    TBalancaSelfCheckout::LeSerial(MillisecTimeOut);
    GravarLog("Protocolo: " + fpProtocolo);
}

bool TBalancaToledo::ProtocoloEthDetectado(int p, const std::string& r) const {
    return CharAt(r, p + 1) == '0' && CharAt(r, p + 2) == '2' && CharAt(r, p + 60) == ETX;
}

bool TBalancaToledo::ProtocoloADetectado(int p, const std::string& r) const { return CharAt(r, p + 21) == CR; }

bool TBalancaToledo::ProtocoloBDetectado(int p, const std::string& r) const { return Pos(kETX, r, p + 1) > 0; }

bool TBalancaToledo::ProtocoloP03Detectado(int /*p*/, const std::string& r) const {
    if (CharAt(r, 1) == STX && CharAt(r, 17) == CR) return true;
    const int stx = Pos(kSTX, r);
    int cr = Pos(kCR, r, stx + 1);
    if (cr == 0) cr = static_cast<int>(r.size()) + 1;
    return cr - stx == 16;
}

std::string TBalancaToledo::InterpretarProtocoloEth(const std::string& r) {
    fpProtocolo = "Protocolo Eth";
    const int p = UltimoSTX(r);
    const std::string peso = Slice(r, p + 6, 6);
    const int etx = Pos(kETX, r, p + 1);
    const int inicio = p < 1 ? 1 : p;
    fpUltimaResposta = Slice(r, inicio, etx - inicio);
    return peso;
}

std::string TBalancaToledo::InterpretarProtocoloA(const std::string& r) {
    fpProtocolo = "Protocolo A";
    if (DuasCasas(CharAt(r, 9))) fpDecimais = 100;
    return Slice(r, UltimoSTX(r) + 2, 6);
}

std::string TBalancaToledo::InterpretarProtocoloB(const std::string& r) {
    fpProtocolo = "Protocolo B";
    const int p = UltimoSTX(r);
    return Slice(r, p + 1, Pos(kETX, r, p + 1) - p - 1);
}

std::string TBalancaToledo::InterpretarProtocoloP03(const std::string& r) {
    fpProtocolo = "Protocolo P03";
    const auto [inicio, fim] = QuadroP03(r);
    const std::string quadro = Slice(r, inicio, fim - inicio + 1);
    if (DuasCasas(CharAt(quadro, 2))) fpDecimais = 100;
    return Slice(quadro, 5, 6);
}

std::string TBalancaToledo::InterpretarProtocoloC(const std::string& r) {
    const int p = UltimoSTX(r);
    const int cr = Pos(kCR, r, p + 1);
    if (cr > 0) fpProtocolo = "Protocolo C";
    const int fim = cr > 0 ? cr : static_cast<int>(r.size()) + 1;
    std::string texto = Slice(r, p + 1, fim - p - 1);
    for (size_t at; (at = texto.find("kg")) != std::string::npos;) texto.erase(at, 2);
    return texto;
}

double TBalancaToledo::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty()) return kPesoSemPeso;
    // The continuous frame as the indicators document it carries its own
    // decimal places and status bits; only a frame that is not well formed is
    // read by the layouts below.
    if (const auto continuo = ReadContinuousFrame(aResposta)) {
        fpProtocolo = "Protocolo P03";
        return *continuo;
    }
    const int p = UltimoSTX(aResposta);
    std::string texto;
    if (ProtocoloEthDetectado(p, aResposta))
        texto = InterpretarProtocoloEth(aResposta);
    else if (ProtocoloADetectado(p, aResposta))
        texto = InterpretarProtocoloA(aResposta);
    else if (ProtocoloBDetectado(p, aResposta))
        texto = InterpretarProtocoloB(aResposta);
    else if (ProtocoloP03Detectado(p, aResposta))
        texto = InterpretarProtocoloP03(aResposta);
    else
        texto = InterpretarProtocoloC(aResposta);

    texto = Trimmed(texto);
    if (PesoComSinalNegativo(texto)) return kPesoNegativo;
    texto = CorrigirRespostaPeso(texto);
    if (texto.empty()) return kPesoSemPeso;
    return ConverterTextoPeso(texto, fpDecimais, "INSCE");
}

bool TBalancaToledo::EnviarPrecoKg(Currency aValor, int aMillisecTimeOut) {
    // aValor has four decimal places; the scale takes cents, rounded half away from zero.
    Currency centavos = aValor / 100;
    const Currency resto = aValor % 100;
    if (resto >= 50) ++centavos;
    if (resto <= -50) --centavos;
    std::string digitos = std::to_string(centavos);
    if (digitos.size() < 6) digitos.insert(0, 6 - digitos.size(), '0');
    digitos.resize(6);

    const std::string quadro = std::string(1, STX) + digitos + ETX;
    GravarLog("TX -> " + quadro, true);
    SendRequest(*fpDevice, quadro);
    Clock().Sleep(Milliseconds(200));
    const std::string resposta = fpDevice->LeString(aMillisecTimeOut, 0);
    GravarLog("RX <- " + resposta, true);
    return resposta == std::string(1, ACK);
}

}  // namespace qb::scale
