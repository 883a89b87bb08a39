#pragma once
// ServerEnviarPesoCommandGet: the reply of the weight endpoint to one request
// that reaches the handler (GET, HEAD or POST).
#include <string>
#include <utility>
#include <vector>

#include "web/scale_access.h"

namespace qb::web {

inline constexpr const char* kWeightPath = "/request-weight";

// What the handler reads of a request: the method and the target as received.
struct TRequestInfo {
    std::string method;
    std::string target;  // path and query, not decoded
};

// What the handler fills in: status, header lines in the order added,
// content type and body.
struct TResponseInfo {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;  // "" when the reply has none
    std::string body;
};

// True when the request reads the scale (a GET of the weight path); every
// other request is answered without it.
bool NeedsScale(const TRequestInfo& ARequestInfo);

void ServerEnviarPesoCommandGet(const TRequestInfo& ARequestInfo, TResponseInfo& AResponseInfo, IScaleAccess& scale);

// Status, content type and body of a plain-text reply the way the endpoint
// writes its own texts: HTML in ISO-8859-1.
void SetLatin1Text(TResponseInfo& AResponseInfo, int status, const std::string& utf8Text);

}  // namespace qb::web
