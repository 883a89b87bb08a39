#pragma once
// ServerEnviarPesoCommandGet: the reply of the weight endpoint to one request
// that reaches the handler (GET, HEAD or POST).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qb::scale {
class TWeighingService;
}

namespace qb::web {

inline constexpr const char* kWeightPath = "/request-weight";

// What the handler reads of a request: the method and the target as
// received, and the headers that decide whether it may change the store id.
struct TRequestInfo {
    std::string method;
    std::string target;        // path and query, not decoded
    std::string origin;        // the Origin header, "" when absent
    std::string secFetchMode;  // the Sec-Fetch-Mode header, "" when absent
    bool upgrade = false;      // an Upgrade header is present (a WebSocket handshake, say)
};

// What the handler fills in: status, header lines in the order added,
// content type and body.
struct TResponseInfo {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;  // "" when the reply has none
    std::string body;
};

// Where a store id may come from: empty origins means any origin.
struct TStoreIdRule {
    std::vector<std::string> origins;
};

// True when the request reads the scale (a GET of the weight path); every
// other request is answered without it.
bool NeedsScale(const TRequestInfo& ARequestInfo);

// The whole handler. pesar is the weighing (activation, reading) and is called
// only for a request that NeedsScale; on the scale's worker for those.
void ServerEnviarPesoCommandGet(const TRequestInfo& ARequestInfo, TResponseInfo& AResponseInfo,
                                const std::function<double()>& pesar, const TStoreIdRule& storeIdRule = {});

// The weighing of one request, on the scale's worker: activation with the
// parameters on screen, then a reading, under one error guard: -9 when
// either fails.
double PesarParaRequisicao(scale::TWeighingService& servico);

// The reply to a weighing that never reached the scale (the queue is full,
// the program is ending): a 200 with the communication-error code.
TResponseInfo RespostaSemBalanca();

// True for an id that may be stored: letters, digits, '-' and '_', up to 32
// characters, and not "0" (which means "no store" to the version check).
bool IdStoreAceitavel(const std::string& idStore);

// Status, content type and body of a plain-text reply the way the endpoint
// writes its own texts: HTML in ISO-8859-1.
void SetLatin1Text(TResponseInfo& AResponseInfo, int status, const std::string& utf8Text);

}  // namespace qb::web
