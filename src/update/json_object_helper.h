#pragma once
// Reading the members of a JSON answer the way the vendor API is read:
// by the "JSON text" of a value, in which a number keeps exactly the digits
// written in the answer (1.50 stays 1.50, 007 would stay 007).
#include <string>
#include <utility>
#include <vector>

namespace qb::update {

class TJSONValue {
public:
    enum class Kind { String, Number, True, False, Null, Object, Array };

    // A value that is not a string: plain text and JSON text are the same.
    TJSONValue(Kind kind, std::string text) : kind_(kind), plain_(text), text_(std::move(text)) {}
    static TJSONValue FromString(const std::string& content);

    Kind GetKind() const { return kind_; }
    // The plain text: a string's content, otherwise the JSON text.
    const std::string& Value() const { return plain_; }
    // The JSON text: a string's content between double quotes, with inner
    // quotes as \" and no other escaping; a number as written; the literals
    // as true/false/null; an object or array as compact JSON.
    const std::string& ToString() const { return text_; }

private:
    Kind kind_;
    std::string plain_;
    std::string text_;
};

class TJSONObject {
public:
    // Parses a UTF-8 text whose top value must be an object; raises
    // qb::Error with the parser's message otherwise.
    static TJSONObject Parse(const std::string& utf8);

    // The first member named Name (case-sensitive); a member that is missing
    // or whose JSON text is exactly "null" gives a string holding DefaultValue.
    TJSONValue getValueDef(const std::string& Name, const std::string& DefaultValue) const;

private:
    std::vector<std::pair<std::string, TJSONValue>> members_;  // in answer order
};

// A text member: the JSON text without any double quote, trimmed of blanks
// and control characters at both ends.
std::string ReadTextMember(const TJSONValue& value);
// A Boolean member: the JSON text as a Boolean, false when it is none
// (a number is true unless 0; "true"/"false" in any case; a quoted string is never true).
bool ReadBooleanMember(const TJSONValue& value);

}  // namespace qb::update
