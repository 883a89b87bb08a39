/*
 * Reads and writes single keys of an INI file, going back to the disk on each call and caching
 * nothing. Reads pass through RawValue, which splits the bytes into lines, finds the section and
 * then the key; the typed readers convert its text or fall back to their default. The typed
 * writers end in WriteString, which changes one line in memory and replaces the whole file.
 * Nothing here locks the file between that read and the replacement, so callers that write from
 * several threads must take turns, as AtualizarIDStore does through the settings lock.
 */
#include "app/ini_file.h"

#include <vector>

#include "base/errors.h"
#include "app/format.h"
#include "base/text_util.h"
#include "platform/files.h"
#include "platform/own_files.h"
#include "platform/text_encoding.h"

namespace qb {
namespace {

constexpr std::size_t kMaxValueChars = 2047;

using text::Trim;

bool SameName(const std::string& a, const std::string& b) { return text::UpperAscii(a) == text::UpperAscii(b); }

// Line breaks and NULs in a name or value would split it into lines of their
// own: a value could then plant other keys in the file.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

// Cuts UTF-8 text to a number of characters, never inside a sequence.
std::string CutChars(const std::string& text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted: in "é" (C3 A9) only
        // C3 counts.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // This byte starts the first character too many, so cutting before it leaves the
            // previous sequence whole.
            if (chars == maxChars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

struct Lines {
    std::vector<std::string> lines;  // without their line breaks
    // Goes after each line on writing; a file without any line break, such as a new one, gets this
    // default.
    std::string eol = "\r\n";
};

// The file's bytes when it may be used (see Refusal); nullopt otherwise.
std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::string bytes, error;
    if (platform::ReadOwnFile(path, bytes, error) != platform::OwnFileRead::Read) return std::nullopt;
    return bytes;
}

Lines SplitLines(const std::string& bytes) {
    Lines result;
    if (bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos) result.eol = "\n";
    std::size_t start = 0;
    // A break at the very end adds no empty line: "a\r\nb\r\n" gives just "a" and "b".
    while (start < bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.lines.push_back(std::move(line));
        start = end + 1;
    }
    return result;
}

// "[name]" → name; nullopt for other lines.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    // A missing bracket is tolerated, and the rest of the line is then the name: "[abc" gives
    // "abc".
    const auto close = t.find(']');
    return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// "key = value" → key; nullopt for lines without "=".
std::optional<std::string> KeyName(const std::string& line) {
    // The first "=" ends the key, so values may contain more of them. A line such as ";porta=1"
    // has the key ";porta" and therefore does not match "porta".
    const auto eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
}

// Index range [begin, end) of the lines inside the first section of that name.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const Lines& l, const std::string& section) {
    // Later sections of the same name are not looked at, for reading or for writing. A header with
    // nothing under it gives an empty range, not nullopt.
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        const auto name = SectionName(l.lines[i]);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < l.lines.size() && !SectionName(l.lines[end])) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

// Reads the file anew just to learn the reason, so the answer holds for this moment only.
std::string IniFile::Refusal() const {
    std::string bytes, error;
    return platform::ReadOwnFile(fileName_, bytes, error) == platform::OwnFileRead::Refused ? error : std::string();
}

// Gives nullopt when the file, section or key is absent, but an empty text for "key=". ReadString
// therefore returns "" for an empty value and its default only for a missing one.
std::optional<std::string> IniFile::RawValue(const std::string& section, const std::string& ident) const {
    const auto bytes = ReadFileBytes(fileName_);
    if (!bytes) return std::nullopt;
    const Lines l = SplitLines(*bytes);
    // The names are converted, not the file: its lines stay in their own bytes, and only the value
    // found becomes UTF-8.
    const std::string ansiSection = platform::Utf8ToAnsi(section), ansiIdent = platform::Utf8ToAnsi(ident);
    const auto range = FindSection(l, ansiSection);
    if (!range) return std::nullopt;
    for (std::size_t i = range->first; i < range->second; ++i) {
        const auto key = KeyName(l.lines[i]);
        if (!key || !SameName(*key, ansiIdent)) continue;
        // Blanks go before the quotes do, so those inside the quotes survive. The length test
        // below keeps a lone quote character as it is.
        std::string value = Trim(l.lines[i].substr(l.lines[i].find('=') + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return CutChars(platform::AnsiToUtf8(value), kMaxValueChars);
    }
    return std::nullopt;
}

std::string IniFile::ReadString(const std::string& section, const std::string& ident, const std::string& deflt) const {
    return RawValue(section, ident).value_or(deflt);
}

// Takes an optional sign, then decimal digits or a hexadecimal prefix. Anything left over makes
// the whole text invalid, so "12a" gives nullopt, not 12.
std::optional<std::int32_t> IniFile::ParseInteger(const std::string& text) {
    const std::string t = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    bool hex = false;
    if (i < t.size() && t[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 2 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Refuses empty text, a sign alone and a "$" with nothing after it.
    if (i == t.size()) return std::nullopt;
    std::uint64_t v = 0;
    if (hex) {
        // Up to eight hex digits fill the 32 bits: "$FFFFFFFF" is -1.
        if (t.size() - i > 8) return std::nullopt;
        for (; i < t.size(); ++i) {
            if (!IsHexDigit(t[i])) return std::nullopt;
            const char c = t[i];
            // Setting bit 0x20 lowers a letter, so 'F' and 'f' both give 15; "$1F" is 1 * 16 + 15
            // = 31.
            v = v * 16 + std::uint64_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        // Negates in unsigned arithmetic, where the lowest value wraps and does not overflow:
        // "-$80000000" stays -2147483648 and "-$FFFFFFFF" is 1.
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
    }
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + std::uint64_t(t[i] - '0');
        // Testing after each digit stops long input before the 64 bits can overflow. The bound is
        // one above the largest positive value because -2147483648 is valid; the next test refuses
        // it without a minus.
        if (v > 2147483648ull) return std::nullopt;
    }
    if (!negative && v > 2147483647ull) return std::nullopt;
    // Widened to 64 bits first, because 2147483648 does not fit the 32-bit type before it is
    // negated.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& ident, std::int32_t deflt) const {
    const auto raw = RawValue(section, ident);
    if (!raw) return deflt;
    return ParseInteger(*raw).value_or(deflt);
}

// Words such as "true" are not integers and so give the default.
bool IniFile::ReadBool(const std::string& section, const std::string& ident, bool deflt) const {
    return ReadInteger(section, ident, deflt ? 1 : 0) != 0;
}

DateTime IniFile::ReadDateTime(const std::string& section, const std::string& ident, DateTime deflt) const {
    const auto raw = RawValue(section, ident);
    // An empty value counts as missing here, as does text that StrToDateTime cannot read.
    if (!raw || raw->empty()) return deflt;
    return StrToDateTime(*raw).value_or(deflt);
}

void IniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    const std::string ansiSection = platform::Utf8ToAnsi(OneLine(section));
    const std::string ansiIdent = platform::Utf8ToAnsi(OneLine(ident));
    const std::string line = ansiIdent + "=" + platform::Utf8ToAnsi(OneLine(value));

    // Another user's file, or a link, is never replaced by ours.
    if (const std::string refusal = Refusal(); !refusal.empty())
        throw Error("Não foi possível gravar o arquivo " + fileName_ + ": " + refusal);
    const auto bytes = ReadFileBytes(fileName_);
    // A missing file starts as no lines at all, so the first write creates the header and the key.
    Lines l = SplitLines(bytes.value_or(std::string()));
    const auto range = FindSection(l, ansiSection);
    if (!range) {
        l.lines.push_back("[" + ansiSection + "]");
        l.lines.push_back(line);
    } else {
        bool replaced = false;
        // Stops at the first match, the same line that RawValue would read.
        for (std::size_t i = range->first; i < range->second && !replaced; ++i) {
            const auto key = KeyName(l.lines[i]);
            if (key && SameName(*key, ansiIdent)) {
                l.lines[i] = line;
                replaced = true;
            }
        }
        if (!replaced) {
            // After the section's last non-blank line, so blank separators stay below it.
            std::size_t at = range->second;
            while (at > range->first && Trim(l.lines[at - 1]).empty()) --at;
            // With "[A]", "x=1", a blank line and "[B]", the range is 1 to 3; stepping back over
            // the blank gives 2, so the new key lands right after "x=1".
            l.lines.insert(l.lines.begin() + std::ptrdiff_t(at), line);
        }
    }
    std::string out;
    // The last line gets a break too, even if it had none before.
    for (const auto& each : l.lines) out += each + l.eol;

    std::string error;
    if (!platform::ReplaceFileDurably(fileName_, out, error))
        throw Error("Não foi possível gravar o arquivo " + fileName_ + ": " + error);
}

void IniFile::WriteInteger(const std::string& section, const std::string& ident, std::int32_t value) {
    WriteString(section, ident, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    // Written as a number because ReadBool understands only integers.
    WriteString(section, ident, value ? "1" : "0");
}

// The text follows the current regional settings, so reading it back relies on the same date order
// and separators.
void IniFile::WriteDateTime(const std::string& section, const std::string& ident, DateTime value) {
    WriteString(section, ident, DateTimeToStr(value));
}

}  // namespace qb
