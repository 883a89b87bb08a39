#include "web/weight_request.h"

#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/format.h"
#include "app/log.h"
#include "app/sessao.h"
#include "web/query_text.h"

namespace qb::web {

namespace {

// Added in this order to every reply that passes through the handler.
void AddAccessControlHeaders(TResponseInfo& res) {
    res.headers.emplace_back("Access-Control-Allow-Origin", "*");
    res.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
    res.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
}

// The path part of the target exactly as received (no decoding).
std::string_view RawPath(const std::string& target) {
    return std::string_view(target).substr(0, target.find('?'));
}

// The identifier goes into the settings file as one line: control characters
// would let a request write keys of its own into it.
bool HasControlCharacter(const std::string& text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

std::string PortaApi() {
    std::lock_guard lock(SessaoLock());
    return Sessao.PortaApi;
}

double LerPesoGuardado(IScaleAccess& scale) {
    double lPeso = -9.0;
    try {
        std::lock_guard lock(scale.ScaleMutex());
        scale.InicializarBalanca(true);
        TLogTxt::Log("quembaBalanca - PortaURL: " + PortaApi(), lmApplicationDebug);
        lPeso = scale.LerPeso();
    } catch (const std::exception& e) {
        TLogTxt::Log(std::string("quembaBalanca - IdHTTPServer1CommandGet: ") + e.what(), lmApplicationError);
        lPeso = -9.0;
    } catch (...) {
        TLogTxt::Log("quembaBalanca - IdHTTPServer1CommandGet: erro desconhecido", lmApplicationError);
        lPeso = -9.0;
    }
    return lPeso;
}

// Stores the store identifier of the query when it is new. Errors of the
// settings file pass to the caller.
void GuardarIDStore(const TRequestInfo& req, IScaleAccess& scale) {
    const std::string lIDStore = FirstQueryParam(req.target, "IDStore").value_or("");
    if (lIDStore.empty() || lIDStore == Sessao.IdStore()) return;
    if (HasControlCharacter(lIDStore)) {
        TLogTxt::Log("quembaBalanca - IDStore recusado: contém caracteres de controle", lmApplicationError);
        return;
    }
    scale.AtualizarIDStore(lIDStore);
}

}  // namespace

void SetLatin1Text(TResponseInfo& AResponseInfo, int status, const std::string& utf8Text) {
    AResponseInfo.status = status;
    AResponseInfo.contentType = "text/html; charset=ISO-8859-1";
    AResponseInfo.body = Utf8ToLatin1(utf8Text);
}

bool NeedsScale(const TRequestInfo& ARequestInfo) {
    return ARequestInfo.method == "GET" && RawPath(ARequestInfo.target) == kWeightPath;
}

void ServerEnviarPesoCommandGet(const TRequestInfo& ARequestInfo, TResponseInfo& AResponseInfo, IScaleAccess& scale) {
    AddAccessControlHeaders(AResponseInfo);
    AResponseInfo.status = 200;
    if (ARequestInfo.method != "GET") return;

    if (RawPath(ARequestInfo.target) != kWeightPath) {
        SetLatin1Text(AResponseInfo, 404, "Endpoint não encontrado");
        return;
    }

    const double lPeso = LerPesoGuardado(scale);

    try {
        GuardarIDStore(ARequestInfo, scale);
    } catch (const std::exception& e) {
        // The settings could not be written: the request fails as a whole.
        SetLatin1Text(AResponseInfo, 500, e.what());
        return;
    } catch (...) {
        SetLatin1Text(AResponseInfo, 500, "Erro ao gravar o IDStore");
        return;
    }

    const std::string lPesoTexto = FloatToStr(lPeso);
    nlohmann::json ResponseJSON = {{"peso", lPesoTexto}};
    AResponseInfo.contentType = "application/json";
    AResponseInfo.body = ResponseJSON.dump();

    if (lPeso > 0) {
        TLogTxt::Log("QuembaBalanca TfrmPrincipal.IdHTTPServer1CommandGe - Peso enviado com sucesso. Peso: " + lPesoTexto,
                     lmApplicationDebug);
    }
}

}  // namespace qb::web
