/*
 * Reports the running version for the current store to the analytics service with one HTTPS PUT.
 * UpdateDataPendo hands over to UpdateBalancaVersionInPendo, which takes the store and version
 * from Sessao and the host and key from the settings held since construction. A std::exception on
 * the way becomes a log line and false.
 */
#include "update/dm_http_request.h"

#include <exception>
#include <utility>

#include "base/errors.h"
#include "app/log.h"
#include "app/sessao.h"
#include "base/text_util.h"
#include "platform/text_encoding.h"

namespace qb::update {

TdmHttpRequest::TdmHttpRequest() : TdmHttpRequest(LoadDeploymentSettings()) {}

TdmHttpRequest::TdmHttpRequest(DeploymentSettings settings, HttpTimeouts timeouts)
    : settings_(std::move(settings)), timeouts_(timeouts) {}

bool TdmHttpRequest::UpdateDataPendo() { return UpdateBalancaVersionInPendo(); }

bool TdmHttpRequest::UpdateBalancaVersionInPendo() {
    try {
        // Raised inside the try, so a missing host ends as a log line and false before any request
        // is made.
        if (settings_.analyticsHost.empty()) throw Error("Endereço do serviço de análise não configurado");
        // kPendoPath must hold "%s": without it find gives npos and replace raises.
        std::string path = kPendoPath;
        // Encoded, a store identifier cannot change which account or address
        // receives the integration key.
        path.replace(path.find("%s"), 2, PercentEncode(Sessao.IdStore()));

        HttpRequest request;
        request.method = "PUT";
        request.url = "https://" + settings_.analyticsHost + path;
        request.body = platform::Utf8ToAnsi("\"" + Sessao.FCurrentVersion + "\"");
        request.headers = {{"x-pendo-integration-key", settings_.pendoKey},
                           {"Content-Type", "application/json; charset=utf-8"}};
        HttpsClient client(settings_.testCaFile, timeouts_);
        client.Execute(request);  // the answer body is not looked at
        // Reached when Execute returns without raising; no status is checked here.
        return true;
    } catch (const std::exception& e) {
        TLogTxt::Log(
            "Exception (TdmHttpRequest.UpdateBalancaVersionInPendo). Message: " + text::EscapeControls(e.what()),
            lmApplicationError);
        return false;
    }
}

}  // namespace qb::update
