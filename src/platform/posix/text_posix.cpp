// The "ANSI code page" of a POSIX system is the character set of its locale.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/locale_posix.h"

namespace qb::platform {
namespace {

// Plain ASCII locales are treated as UTF-8: ASCII is a subset of it, and
// turning every accented letter into "?" would lose text for nothing.
bool IsUtf8Like(const std::string& codeset) {
    return codeset.empty() || codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" ||
           codeset == "ASCII" || codeset == "US-ASCII";
}

const std::string& Codeset() {
    static const std::string codeset = [] {
        const std::string name = posix::LocaleNameFor("LC_CTYPE");
        if (posix::IsPlainCLocale(name)) return std::string("UTF-8");
        std::string result = "UTF-8";
        if (locale_t loc = newlocale(LC_CTYPE_MASK, name.c_str(), locale_t(0))) {
            const char* cs = nl_langinfo_l(CODESET, loc);
            if (cs != nullptr && !IsUtf8Like(cs)) result = cs;
            freelocale(loc);
        }
        return result;
    }();
    return codeset;
}

// Converts with iconv; a character that has no place in the target becomes
// "?" (as the Windows conversion does) instead of ending the text.
std::string Convert(const std::string& input, const char* to, const char* from, bool fromUtf8) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return input;
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, std::size_t(outPtr - buffer));
        if (rc != std::size_t(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ / EINVAL: skip one character (a whole UTF-8 sequence when the input is UTF-8).
        std::size_t skip = 1;
        if (fromUtf8) {
            const unsigned char lead = static_cast<unsigned char>(*in);
            skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (skip > inLeft) skip = inLeft;
        }
        out += '?';
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string AnsiCodePageName() { return Codeset(); }

std::string AnsiToUtf8(const std::string& ansi) {
    if (Codeset() == "UTF-8") return ansi;
    return Convert(ansi, "UTF-8", Codeset().c_str(), false);
}

std::string Utf8ToAnsi(const std::string& utf8) {
    if (Codeset() == "UTF-8") return utf8;
    return Convert(utf8, Codeset().c_str(), "UTF-8", true);
}

}  // namespace qb::platform
