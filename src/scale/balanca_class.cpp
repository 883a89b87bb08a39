/*
 * Implements the reading cycle shared by the scale drivers: send a request, pause, read the serial
 * line, turn the reply into a weight or a result code. The outcome of a read is kept in two
 * fields, the last reply and the last weight, and the callers pick it up there. Drivers change
 * single steps by overriding the virtual methods. Every step can be traced to a callback, a file
 * or both, and time comes from the owner's clock so that it can be replaced.
 */
#include "scale/balanca_class.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "base/clock.h"
#include "base/errors.h"
#include "app/format.h"
#include "scale/balanca.h"
#include "scale/reading_vocabulary.h"
#include "scale/weight_text.h"
#include "platform/utf8_path.h"

namespace qb::scale {
namespace {

// The time a scale gets to answer between the request and the read.
constexpr Milliseconds kPausaResposta{200};
constexpr int kLeituraMinimaMs = 1000;

// Control bytes written as readable names in the trace.
std::string TraduzirControles(const std::string& s) {
    static const char* const kNomes[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                                           "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                           "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::string out;
    for (char c : s) {
        // Without the unsigned cast, a byte from 0x80 up could be negative where char is signed,
        // pass the test below and index before the start of the table. STX, '1', ETX comes out as
        // "[STX]1[ETX]"; bytes from 32 up stay as they are.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32) {
            out += '[';
            out += kNomes[u];
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// Splits the moment into whole days and the rest of the day, with no time zone conversion. Fields
// are padded with zeros, so 45 milliseconds print as ".045".
std::string HoraDoTrace(DateTime agora) {
    using namespace std::chrono;
    const auto dia = floor<days>(agora);
    const year_month_day ymd{dia};
    const hh_mm_ss hora{agora - dia};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d %02d:%02d:%02d.%03d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                  static_cast<int>(hora.hours().count()), static_cast<int>(hora.minutes().count()),
                  static_cast<int>(hora.seconds().count()), static_cast<int>(hora.subseconds().count()));
    return buf;
}

}  // namespace

// The device is borrowed from the owner, not owned, so it must exist before a driver is made. Each
// new driver calls SetDefaultValues on that shared device; line settings therefore belong after
// the choice of the model.
TBalancaClass::TBalancaClass(TBalanca* owner) : owner_(owner) {
    if (owner == nullptr) throw Error("Essa Classe deve ser instanciada por TBalanca");
    fpDevice = &owner->Device();
    fpDevice->SetDefaultValues();
}

TBalancaClass::~TBalancaClass() = default;

IClock& TBalancaClass::Clock() const { return owner_->Clock(); }

void TBalancaClass::SetAtivo(bool value) {
    if (value)
        Ativar();
    else
        Desativar();
}

// An empty port name makes the driver active without touching the device. The trace line comes
// before the opening, so a failed attempt is logged too, and the flag is set only when the opening
// did not throw.
void TBalancaClass::Ativar() {
    if (fAtivo) return;
    GravarLog("Ativar");
    if (!fpDevice->Porta().empty()) fpDevice->Ativar();
    fAtivo = true;
    fpUltimaResposta.clear();
    fpUltimoPesoLido = 0;
}

void TBalancaClass::Desativar() {
    if (!fAtivo) return;
    GravarLog("Desativar");
    if (!fpDevice->Porta().empty()) fpDevice->Desativar();
    fAtivo = false;
}

void TBalancaClass::SolicitarPeso() {
    GravarLog("TX -> [ENQ]");
    SendRequest(*fpDevice, std::string(1, ENQ));
}

// Leaves its result in the two fields instead of returning it. Both are cleared first, so a failed
// read ends with an empty reply and -9. When the reply arrived but could not be interpreted, the
// reply is kept beside the -9.
void TBalancaClass::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        fpUltimaResposta = fpDevice->LeString(MillisecTimeOut, 0);
        GravarLog("RX <- " + fpUltimaResposta, true);
        fpUltimoPesoLido = InterpretarRepostaPeso(fpUltimaResposta);
    } catch (...) {
        // a failed read or an unreadable reply is a reading, not an error
        fpUltimoPesoLido = kPesoErroComunicacao;
    }
    GravarLog("UltimoPesoLido: " + WeightText(fpUltimoPesoLido, '.') + " - Resposta: " + fpUltimaResposta, true);
}

// "Generica" is also the base class's initial name, so a driver that keeps it gets the repeating
// read with a new request on each pass. The others ask once, and their pause comes on top of the
// given timeout.
double TBalancaClass::LePeso(int MillisecTimeOut) {
    if (fpModeloStr == "Generica") return AguardarRespostaPeso(MillisecTimeOut, true);
    SolicitarPeso();
    Clock().Sleep(kPausaResposta);
    LeSerial(MillisecTimeOut);
    return fpUltimoPesoLido;
}

// Repeats only while the reading is unstable (-1); a weight, 0 or any other code ends the loop.
// With a timeout of 3000, the first pass asks, sleeps 200 and reads with the 2800 left. A timeout
// of 0 or less returns -1 without reading at all. The steady clock keeps changes of the system
// time out of the deadline.
double TBalancaClass::AguardarRespostaPeso(int aMillisecTimeOut, bool aReenviarSolicitarPeso) {
    using std::chrono::duration_cast;
    double resultado = kPesoInstavel;
    const auto limite = Clock().SteadyNow() + Milliseconds(aMillisecTimeOut);
    while (resultado == kPesoInstavel && Clock().SteadyNow() < limite) {
        if (aReenviarSolicitarPeso) {
            SolicitarPeso();
            Clock().Sleep(kPausaResposta);
        }
        const auto restante = duration_cast<Milliseconds>(limite - Clock().SteadyNow()).count();
        const long long espera = restante < 0 ? -restante : restante;
        // Each read gets at least 1000 ms. With 300 ms left it still waits up to 1000, so the last
        // pass can end after the deadline.
        LeSerial(static_cast<int>(espera < kLeituraMinimaMs ? kLeituraMinimaMs : espera));
        resultado = fpUltimoPesoLido;
    }
    return resultado;
}

// Positions that are both 0 mean no weight field was chosen, and the reply then counts as no
// weight. One position different from 0 is enough to go on to the slice.
double TBalancaClass::InterpretarRepostaPeso(const std::string& aResposta) {
    if (aResposta.empty()) return kPesoSemPeso;
    if (fPosIni == 0 && fPosFim == 0) return kPesoSemPeso;
    return ConverterTextoPeso(Trimmed(Slice(aResposta, fPosIni, fPosFim)), 1000, "INS");
}

// The base refuses; a driver whose scale accepts prices has to override this.
bool TBalancaClass::EnviarPrecoKg(Currency /*aValor*/, int /*aMillisecTimeOut*/) {
    throw Error("Modelo " + fpModeloStr + " não possui essa funcionalidade");
}

// The callback sees the line first and can set its flag to keep it out of the file. With neither a
// callback nor a file name the method returns before building any text.
void TBalancaClass::GravarLog(const std::string& AString, bool Traduz, bool AdicionaTempo) {
    if (fArqLOG.empty() && !fOnGravarLog) return;
    std::string linha = Traduz ? TraduzirControles(AString) : AString;
    if (AdicionaTempo) {
        linha = "-- " + HoraDoTrace(Clock().Now()) + " - " + linha;
    }
    bool tratado = false;
    if (fOnGravarLog) fOnGravarLog(linha, tratado);
    if (tratado || fArqLOG.empty()) return;
    // Opened for each line, so the line is handed to the system before the method returns. Binary
    // mode keeps "\r\n" as written, where text mode on Windows would add a second carriage return.
    std::ofstream arq(platform::Utf8Path(fArqLOG), std::ios::app | std::ios::binary);
    if (arq) arq << linha << "\r\n";  // the trace must never stop a reading
}

}  // namespace qb::scale
