#pragma once
// ServerEnviarPesoCommandGet: the reply of the weight endpoint to one request
// that reaches the handler (GET, HEAD or POST).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qb::scale {
class WeighingService;
}

namespace qb::web {

inline constexpr const char* kWeightPath = "/request-weight";

// What the handler reads of a request: the method and the target as
// received, and the headers that decide whether it may change the store id.
struct RequestInfo {
    std::string method;
    std::string target;        // path and query, not decoded
    std::string origin;        // the Origin header, "" when absent
    std::string secFetchMode;  // the Sec-Fetch-Mode header, "" when absent
    bool upgrade = false;      // an Upgrade header is present (a WebSocket handshake, say)
};

// What the handler fills in: status, header lines in the order added,
// content type and body.
struct ResponseInfo {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;  // "" when the reply has none
    std::string body;
};

// True when the request reads the scale (a GET of the weight path); every
// other request is answered without it.
bool NeedsScale(const RequestInfo& ARequestInfo);

class StoreIdKeeper;

// The whole handler. pesar gives the weight (the reading the request shared)
// and is called only for a request that NeedsScale; on the scale's worker for
// those. storeIds keeps the query's store id (nullptr: it is not kept).
void ServerEnviarPesoCommandGet(const RequestInfo& ARequestInfo, ResponseInfo& AResponseInfo,
                                const std::function<double()>& pesar, StoreIdKeeper* storeIds = nullptr);

// The weighing of one request, on the scale's worker: activation with the
// parameters on screen, then a reading, under one error guard: -9 when
// either fails.
double PesarParaRequisicao(scale::WeighingService& servico);

// The reply to a weighing that never reached the scale (the program is
// ending): a 200 with the communication-error code.
ResponseInfo RespostaSemBalanca();

// Status, content type and body of a plain-text reply the way the endpoint
// writes its own texts: HTML in ISO-8859-1.
void SetLatin1Text(ResponseInfo& AResponseInfo, int status, const std::string& utf8Text);

}  // namespace qb::web
