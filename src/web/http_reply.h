#pragma once
// The bytes of a reply: status line, the handler's header lines in the order
// they were added, then Content-Type, Content-Length and "Connection: close"
// (one request per connection), then the body.
#include <string>

#include "web/weight_request.h"

namespace qb::web {

std::string FormatReply(const ResponseInfo& reply);

// Replies the server gives without the handler.
std::string EmptyOkReply();               // methods the handler does not take
std::string StatusOnlyReply(int status);  // malformed (400), too large (413)
std::string Latin1TextReply(int status, const std::string& utf8Text);

}  // namespace qb::web
