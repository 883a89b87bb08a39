#pragma once
// The scale parameters on the configuration screen, as the UI thread last
// published them. Activation and reading take them from here, so a thread that
// uses the scale never has to ask the UI thread for the controls.
#include <mutex>
#include <string>

namespace qb::ui {

// Positions of the lists (-1: no selection) and the texts of the other fields.
struct TParametrosTela {
    int modelo = -1;
    int handShake = -1;
    int parity = -1;
    int stop = -1;
    std::string dataBits;
    std::string baudRate;
    std::string porta;
    std::string timeOut;  // seconds, as typed

    bool operator==(const TParametrosTela&) const = default;
};

// Written by the UI thread whenever a control changes, read by any thread.
class TTelaPublicada {
public:
    void Publicar(TParametrosTela parametros) {
        std::lock_guard lock(FLock);
        FParametros = std::move(parametros);
    }
    TParametrosTela Ler() const {
        std::lock_guard lock(FLock);
        return FParametros;
    }

private:
    mutable std::mutex FLock;
    TParametrosTela FParametros;
};

}  // namespace qb::ui
