/*
 * Answers the weight endpoint's requests and wraps the weighing behind them.
 * ServerEnviarPesoCommandGet sorts out method and path, gets the number from the function it is
 * given, lets the StoreIdKeeper see the request and writes the JSON body. PesarParaRequisicao
 * reports a failed weighing as a result code, and RespostaSemBalanca builds the same kind of reply
 * without weighing.
 */
#include "web/weight_request.h"

#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/format.h"
#include "app/log.h"
#include "app/sessao.h"
#include "scale/balanca_class.h"
#include "scale/weighing_service.h"
#include "web/query_text.h"
#include "web/store_id_keeper.h"

namespace qb::web {

namespace {

// Added in this order to every reply that passes through the handler.
void AddAccessControlHeaders(ResponseInfo& res) {
    res.headers.emplace_back("Access-Control-Allow-Origin", "*");
    res.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
    res.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
}

// The path part of the target exactly as received (no decoding).
std::string_view RawPath(const std::string& target) { return std::string_view(target).substr(0, target.find('?')); }

std::string PortaApi() {
    std::lock_guard lock(SessaoLock());
    return Sessao.PortaApi;
}

void PreencherPeso(ResponseInfo& res, const std::string& lPesoTexto) {
    // The weight travels as a JSON string, not as a number.
    nlohmann::json ResponseJSON = {{"peso", lPesoTexto}};
    res.contentType = "application/json";
    res.body = ResponseJSON.dump();
}

}  // namespace

void SetLatin1Text(ResponseInfo& AResponseInfo, int status, const std::string& utf8Text) {
    AResponseInfo.status = status;
    AResponseInfo.contentType = "text/html; charset=ISO-8859-1";
    AResponseInfo.body = Utf8ToLatin1(utf8Text);
}

bool NeedsScale(const RequestInfo& ARequestInfo) {
    // Must agree with the method and path tests in ServerEnviarPesoCommandGet, which weighs for
    // the same requests. A query such as "?IDStore=5" does not matter; an escaped or differently
    // cased path does not match.
    return ARequestInfo.method == "GET" && RawPath(ARequestInfo.target) == kWeightPath;
}

double PesarParaRequisicao(scale::WeighingService& servico) {
    double lPeso = scale::kPesoErroComunicacao;
    try {
        // Activation comes before the reading; if it throws, no reading is made and the error code
        // is returned.
        servico.InicializarBalanca(true);
        TLogTxt::Log("quembaBalanca - PortaURL: " + PortaApi(), lmApplicationDebug);
        lPeso = servico.LerPeso();
    } catch (const std::exception& e) {
        TLogTxt::Log(std::string("quembaBalanca - IdHTTPServer1CommandGet: ") + e.what(), lmApplicationError);
        lPeso = scale::kPesoErroComunicacao;
    } catch (...) {
        TLogTxt::Log("quembaBalanca - IdHTTPServer1CommandGet: erro desconhecido", lmApplicationError);
        lPeso = scale::kPesoErroComunicacao;
    }
    return lPeso;
}

ResponseInfo RespostaSemBalanca() {
    ResponseInfo res;
    AddAccessControlHeaders(res);
    PreencherPeso(res, FloatToStr(scale::kPesoErroComunicacao));
    return res;
}

void ServerEnviarPesoCommandGet(const RequestInfo& ARequestInfo, ResponseInfo& AResponseInfo,
                                const std::function<double()>& pesar, StoreIdKeeper* storeIds) {
    AddAccessControlHeaders(AResponseInfo);
    AResponseInfo.status = 200;
    // Other methods, a browser's OPTIONS preflight among them, leave with 200 and the
    // access-control headers, without weighing.
    if (ARequestInfo.method != "GET") return;

    if (RawPath(ARequestInfo.target) != kWeightPath) {
        SetLatin1Text(AResponseInfo, 404, "Endpoint não encontrado");
        return;
    }

    const double lPeso = pesar ? pesar() : scale::kPesoErroComunicacao;
    // Runs after the weighing whatever its result, so an error code does not stop the store id
    // from being saved.
    if (storeIds) storeIds->Keep(ARequestInfo);

    const std::string lPesoTexto = FloatToStr(lPeso);
    PreencherPeso(AResponseInfo, lPesoTexto);

    // Zero and negative results are sent like the rest, but get no success line.
    if (lPeso > 0) {
        TLogTxt::Log(
            "QuembaBalanca TfrmPrincipal.IdHTTPServer1CommandGe - Peso enviado com sucesso. Peso: " + lPesoTexto,
            lmApplicationDebug);
    }
}

}  // namespace qb::web
