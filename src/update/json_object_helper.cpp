/*
 * Reads a JSON object into a list of named values while keeping numbers as written. nlohmann::json
 * first checks the whole text; a position scanner then walks the same text again and cuts out the
 * raw slice of each member, since a parsed number no longer holds its digits. Each slice becomes a
 * TJSONValue with a plain text and a JSON text. Lookups return such a value or a default, and the
 * two readers at the end turn its JSON text into a trimmed string or a Boolean.
 */
#include "update/json_object_helper.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "app/format.h"
#include "base/text_util.h"

namespace qb::update {
namespace {

bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks a text that nlohmann has already accepted, so only positions are
// tracked here, not errors.
class RawScanner {
public:
    explicit RawScanner(const std::string& text) : text_(text) {}

    void SkipBom() {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    }
    void SkipWs() {
        while (pos_ < text_.size() && IsWs(text_[pos_])) ++pos_;
    }
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void Expect(char) { ++pos_; }
    std::size_t Pos() const { return pos_; }

    // Skips one value and returns its raw text.
    std::string SkipValue() {
        const std::size_t start = pos_;
        const char c = Peek();
        if (c == '"') {
            SkipString();
        } else if (c == '{' || c == '[') {
            SkipNested();
        } else {
            while (pos_ < text_.size() && !IsWs(text_[pos_]) && text_[pos_] != ',' && text_[pos_] != '}' &&
                   text_[pos_] != ']')
                ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

private:
    // A backslash moves two bytes on, so the quote in \" does not end the string.
    void SkipString() {
        ++pos_;  // opening quote
        while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
        ++pos_;  // closing quote
    }
    // Brackets inside strings must not count, so strings are skipped whole: in [1,"]"] the depth
    // falls back to 0 only at the last bracket.
    void SkipNested() {
        int depth = 0;
        do {
            const char c = text_[pos_];
            if (c == '"') {
                SkipString();
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++pos_;
        } while (depth > 0 && pos_ < text_.size());
    }

    // A reference, so the scanned text must outlive the scanner.
    const std::string& text_;
    std::size_t pos_ = 0;
};

TJSONValue MakeValue(const std::string& raw) {
    using Kind = TJSONValue::Kind;
    const char c = raw.empty() ? '\0' : raw[0];
    if (c == '"') return TJSONValue::FromString(nlohmann::json::parse(raw).get<std::string>());
    // Parsing and dumping drops blanks, sorts the names and rewrites numbers: a nested 1.50
    // becomes 1.5, while a direct member keeps its digits.
    if (c == '{') return TJSONValue(Kind::Object, nlohmann::json::parse(raw).dump());
    if (c == '[') return TJSONValue(Kind::Array, nlohmann::json::parse(raw).dump());
    if (raw == "true") return TJSONValue(Kind::True, raw);
    if (raw == "false") return TJSONValue(Kind::False, raw);
    if (raw == "null") return TJSONValue(Kind::Null, raw);
    return TJSONValue(Kind::Number, raw);
}

}  // namespace

TJSONValue TJSONValue::FromString(const std::string& content) {
    std::string text = "\"";
    for (char ch : content) {
        if (ch == '"') text += '\\';
        text += ch;
    }
    text += '"';
    TJSONValue value(Kind::String, text);
    value.plain_ = content;
    return value;
}

TJSONObject TJSONObject::Parse(const std::string& utf8) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(utf8);
    } catch (const nlohmann::json::exception& e) {
        throw Error(e.what());
    }
    if (!doc.is_object()) throw Error("A resposta não é um objeto JSON");

    TJSONObject object;
    RawScanner scan(utf8);
    scan.SkipBom();  // accepted by the parser above
    scan.SkipWs();
    scan.Expect('{');
    scan.SkipWs();
    // An empty object shows } here and skips the loop. For {"a":1.50} one pass stores a with the
    // slice 1.50, then the } ends it.
    while (scan.Peek() == '"') {
        const std::string name = nlohmann::json::parse(scan.SkipValue()).get<std::string>();
        scan.SkipWs();
        scan.Expect(':');
        scan.SkipWs();
        object.members_.emplace_back(name, MakeValue(scan.SkipValue()));
        scan.SkipWs();
        if (scan.Peek() != ',') break;
        scan.Expect(',');
        scan.SkipWs();
    }
    return object;
}

TJSONValue TJSONObject::getValueDef(const std::string& Name, const std::string& DefaultValue) const {
    for (const auto& [name, value] : members_) {
        if (name != Name) continue;
        // Stops at the first match, so a later duplicate of the name is not consulted when this
        // one is null.
        if (value.Value() == "null") break;
        return value;
    }
    return TJSONValue::FromString(DefaultValue);
}

std::string ReadTextMember(const TJSONValue& value) {
    std::string text;
    for (char ch : value.ToString())
        if (ch != '"') text += ch;
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass as blanks without
    // the cast.
    auto blank = [](char ch) { return static_cast<unsigned char>(ch) <= ' '; };
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

bool ReadBooleanMember(const TJSONValue& value) {
    const std::string& text = value.ToString();
    if (const auto number = StrToFloat(text, Regional().decimalSeparator)) return *number != 0.0;
    // A string still has its quotes here, so "true" in quotes does not match.
    return qb::text::UpperAscii(text) == "TRUE";
}

}  // namespace qb::update
