// Feeds arbitrary bytes to every scale driver: to each interpretation as a
// reply, and to one reading cycle of the chosen model over a scripted port.
// Whatever arrives, a driver must not crash, hang or read out of bounds, and
// every reading must be a finite number.
//
// Input: byte 0 picks the model of the cycle, byte 1 the time-out, the
// machine's decimal separator and a PosIni/PosFim window; the rest is the scale's side of the line,
// split into frames at each RS byte (1E hex). The frames answer requests in
// turn and, for scales that send by themselves, arrive one per wait.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "app/format.h"
#include "drivers/scripted_scale.h"
#include "scale/balanca.h"
#include "scale/driver_registry.h"

namespace {

using qb::scale::TBalanca;
using qb::test::FakeSerialLine;

void RequireFinite(double value, const char* where, int modelo) {
    if (!std::isfinite(value)) {
        std::fprintf(stderr, "%s of model %d gave a value that is not finite\n", where, modelo);
        std::abort();
    }
}

std::deque<std::string> Frames(const std::string& bytes) {
    std::deque<std::string> frames(1);
    for (char c : bytes) {
        if (c == '\x1E')
            frames.emplace_back();
        else
            frames.back() += c;
    }
    return frames;
}

// The models whose reading goes through the PosIni/PosFim window.
bool LeJanela(int modelo) {
    using namespace qb::scale;
    return modelo == balNenhum || modelo == balGenerica || modelo == balMarte || modelo == balLibratek;
}

struct Fixture {
    qb::test::FakeClock clock;
    TBalanca owner{&clock};
    Fixture() { owner.Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size < 2) return 0;
    const int modelo = data[0] % qb::scale::kModelCount;
    const int timeoutMs = (data[1] & 0x07) * 250;
    qb::platform::RegionalSettings regional;
    regional.decimalSeparator = (data[1] & 0x08) ? ',' : '.';
    regional.thousandSeparator = regional.decimalSeparator == ',' ? '.' : ',';
    qb::SetRegionalForTesting(regional);
    // 0: the empty window of this program; else windows that start before,
    // inside and past short replies (9 gives Libratek's own 7 and 9)
    const int janela = data[1] >> 4;
    const int posIni = janela == 0 ? 0 : janela - 2;
    const int posFim = janela == 0 ? 0 : 9 - (janela % 3) * 4;
    const std::string reply(reinterpret_cast<const char*>(data) + 2, size - 2);

    // every driver's interpretation of the whole reply
    for (int m = 0; m < qb::scale::kModelCount; ++m) {
        auto driver = qb::scale::CriarDriver(m, &fixture.owner);
        RequireFinite(driver->InterpretarRepostaPeso(reply), "interpretation", m);
        if (LeJanela(m)) {
            driver->SetPosIni(posIni);
            driver->SetPosFim(posFim);
            RequireFinite(driver->InterpretarRepostaPeso(reply), "interpretation with a window", m);
        }
    }

    // one weighing of the chosen model
    TBalanca& scale = fixture.owner;
    FakeSerialLine::Reset().clock = &fixture.clock;
    scale.SetModelo(static_cast<qb::scale::TBalancaModelo>(modelo));
    scale.SetPosIni(posIni);
    scale.SetPosFim(posFim);
    auto frames = std::make_shared<std::deque<std::string>>(Frames(reply));
    FakeSerialLine::Current().responder = [frames](const std::string&) {
        if (frames->empty()) return std::string();
        std::string frame = std::move(frames->front());
        frames->pop_front();
        return frame;
    };
    FakeSerialLine::Current().frames = *frames;
    try {
        RequireFinite(scale.LePeso(timeoutMs), "weighing", modelo);
    } catch (const std::exception&) {
        // the port layer may refuse (a request that cannot be written): an error, not a fault
    }
    RequireFinite(scale.UltimoPesoLido(), "last reading", modelo);
    scale.Desativar();
    return 0;
}
