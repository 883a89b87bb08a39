#pragma once
// Small text helpers of the weight endpoint: reading the query of a request
// target and writing Latin-1 reply bodies.
#include <optional>
#include <string>
#include <string_view>

namespace qb::web {

// Decodes %XX escapes and, in form style, "+" as a blank. A "%" that is not
// followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text);

// Value of the first query parameter of the request target whose decoded
// name equals `name` in any letter case; nullopt when there is none. A
// parameter without "=" has an empty value.
std::optional<std::string> FirstQueryParam(std::string_view target, std::string_view name);

// UTF-8 text as ISO-8859-1 bytes; characters outside Latin-1 (and broken
// sequences) become "?".
std::string Utf8ToLatin1(std::string_view utf8);

}  // namespace qb::web
