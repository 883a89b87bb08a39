#include "web/weight_request.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/format.h"
#include "app/log.h"
#include "app/id_store.h"
#include "app/sessao.h"
#include "scale/weighing_service.h"
#include "web/host_rule.h"
#include "web/query_text.h"

namespace qb::web {

namespace {

constexpr std::size_t kMaxIdStore = 32;
// A settings file that cannot be written is reported at most this often.
constexpr std::chrono::minutes kSaveErrorLogInterval{1};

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

std::string PortaApi() {
    std::lock_guard lock(SessaoLock());
    return Sessao.PortaApi;
}

std::string IdStoreAtual() {
    std::lock_guard lock(SessaoLock());
    return Sessao.IdStore();
}

// Only a POS page's own fetch may set the store id: not a WebSocket
// handshake, not an image or a no-cors fetch that any page can send blind.
bool PedidoDeUmaPagina(const TRequestInfo& req) {
    return !req.upgrade && (req.secFetchMode.empty() || req.secFetchMode == "cors");
}

bool OrigemPermitida(const TRequestInfo& req, const TStoreIdRule& rule) {
    if (rule.origins.empty()) return true;
    return std::find(rule.origins.begin(), rule.origins.end(), req.origin) != rule.origins.end();
}

void LogarFalhaAoGravar(const std::string& motivo) {
    static std::mutex lock;
    static std::chrono::steady_clock::time_point ultimo;
    static bool houve = false;
    const auto agora = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(lock);
        if (houve && agora - ultimo < kSaveErrorLogInterval) return;
        houve = true;
        ultimo = agora;
    }
    TLogTxt::Log("quembaBalanca - IDStore não gravado: " + motivo, lmApplicationError);
}

// Stores the store identifier of the query when it is new and may be taken.
// A settings file that cannot be written is logged; the weight is answered.
void GuardarIDStore(const TRequestInfo& req, const TStoreIdRule& rule) {
    const std::string lIDStore = FirstQueryParam(req.target, "IDStore").value_or("");
    if (lIDStore.empty()) return;
    const std::string atual = IdStoreAtual();
    if (lIDStore == atual) return;
    if (!PedidoDeUmaPagina(req) || !OrigemPermitida(req, rule) || !IdStoreAceitavel(lIDStore)) {
        TLogTxt::Log("quembaBalanca - IDStore recusado: \"" + HostForLog(lIDStore) + "\" (Origin: " +
                         HostForLog(req.origin) + ", Sec-Fetch-Mode: " + HostForLog(req.secFetchMode) + ")",
                     lmApplicationMessage);
        return;
    }
    try {
        AtualizarIDStore(lIDStore);
    } catch (const std::exception& e) {
        LogarFalhaAoGravar(e.what());
        return;
    }
    TLogTxt::Log("quembaBalanca - IDStore alterado de \"" + atual + "\" para \"" + lIDStore + "\" (Origin: " +
                     HostForLog(req.origin) + ")",
                 lmApplicationMessage);
}

void PreencherPeso(TResponseInfo& res, const std::string& lPesoTexto) {
    nlohmann::json ResponseJSON = {{"peso", lPesoTexto}};
    res.contentType = "application/json";
    res.body = ResponseJSON.dump();
}

}  // namespace

bool IdStoreAceitavel(const std::string& idStore) {
    if (idStore.empty() || idStore.size() > kMaxIdStore || idStore == "0") return false;
    return std::all_of(idStore.begin(), idStore.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

void SetLatin1Text(TResponseInfo& AResponseInfo, int status, const std::string& utf8Text) {
    AResponseInfo.status = status;
    AResponseInfo.contentType = "text/html; charset=ISO-8859-1";
    AResponseInfo.body = Utf8ToLatin1(utf8Text);
}

bool NeedsScale(const TRequestInfo& ARequestInfo) {
    return ARequestInfo.method == "GET" && RawPath(ARequestInfo.target) == kWeightPath;
}

double PesarParaRequisicao(scale::TWeighingService& servico) {
    double lPeso = -9.0;
    try {
        servico.InicializarBalanca(true);
        TLogTxt::Log("quembaBalanca - PortaURL: " + PortaApi(), lmApplicationDebug);
        lPeso = servico.LerPeso();
    } catch (const std::exception& e) {
        TLogTxt::Log(std::string("quembaBalanca - IdHTTPServer1CommandGet: ") + e.what(), lmApplicationError);
        lPeso = -9.0;
    } catch (...) {
        TLogTxt::Log("quembaBalanca - IdHTTPServer1CommandGet: erro desconhecido", lmApplicationError);
        lPeso = -9.0;
    }
    return lPeso;
}

TResponseInfo RespostaSemBalanca() {
    TResponseInfo res;
    AddAccessControlHeaders(res);
    PreencherPeso(res, FloatToStr(-9.0));
    return res;
}

void ServerEnviarPesoCommandGet(const TRequestInfo& ARequestInfo, TResponseInfo& AResponseInfo,
                                const std::function<double()>& pesar, const TStoreIdRule& storeIdRule) {
    AddAccessControlHeaders(AResponseInfo);
    AResponseInfo.status = 200;
    if (ARequestInfo.method != "GET") return;

    if (RawPath(ARequestInfo.target) != kWeightPath) {
        SetLatin1Text(AResponseInfo, 404, "Endpoint não encontrado");
        return;
    }

    const double lPeso = pesar ? pesar() : -9.0;
    GuardarIDStore(ARequestInfo, storeIdRule);

    const std::string lPesoTexto = FloatToStr(lPeso);
    PreencherPeso(AResponseInfo, lPesoTexto);

    if (lPeso > 0) {
        TLogTxt::Log("QuembaBalanca TfrmPrincipal.IdHTTPServer1CommandGe - Peso enviado com sucesso. Peso: " + lPesoTexto,
                     lmApplicationDebug);
    }
}

}  // namespace qb::web
