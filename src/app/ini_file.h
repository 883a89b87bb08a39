#pragma once
// IniFile: an initialisation file read and written by the rules of the
// Windows profile API, one key at a time.
//
// Names are compared without regard to case, blanks around names and values
// are ignored, a value in a pair of quotes is read without them and values
// are cut to 2,047 characters. The file is text in the ANSI code page. Every
// call reads the file afresh; every write replaces one key's line (or adds
// it, with its section when needed) and keeps all other lines byte for byte.
// A write never leaves a half-written file: the new content replaces the old
// one atomically.
#include <cstdint>
#include <optional>
#include <string>

#include "base/datetime.h"

namespace qb {

class IniFile {
public:
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }
    // Why the file is not used: it is a link, no regular file, another
    // user's, or others may write to it. Such a file reads as absent and is
    // never written; "" when it is missing or may be used.
    std::string Refusal() const;

    std::string ReadString(const std::string& section, const std::string& ident, const std::string& deflt) const;
    // Decimal, "0x…" or "$…" hexadecimal; the default when not an integer.
    std::int32_t ReadInteger(const std::string& section, const std::string& ident, std::int32_t deflt) const;
    // An integer, non-zero meaning true.
    bool ReadBool(const std::string& section, const std::string& ident, bool deflt) const;
    // A date-time in the regional formats; the default when it cannot be read.
    DateTime ReadDateTime(const std::string& section, const std::string& ident, DateTime deflt) const;

    // The writes raise qb::Error, naming the file, when it cannot be written.
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);
    void WriteDateTime(const std::string& section, const std::string& ident, DateTime value);

    // The integer rule on its own: nullopt for text that is not an integer.
    static std::optional<std::int32_t> ParseInteger(const std::string& text);

private:
    std::optional<std::string> RawValue(const std::string& section, const std::string& ident) const;

    std::string fileName_;
};

}  // namespace qb
