#pragma once
// ServerEnviarPesoCommandGet: the reply of the weight endpoint to one request
// that reaches the handler (GET, HEAD or POST).
#include <httplib.h>

#include "web/scale_access.h"

namespace qb::web {

inline constexpr const char* kWeightPath = "/request-weight";

void ServerEnviarPesoCommandGet(const httplib::Request& ARequestInfo, httplib::Response& AResponseInfo,
                                IScaleAccess& scale);

// Status, headers and body of a plain-text reply the way the endpoint writes
// its own texts: HTML in ISO-8859-1.
void SetLatin1Text(httplib::Response& AResponseInfo, int status, const std::string& utf8Text);

}  // namespace qb::web
