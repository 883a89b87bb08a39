// The "ANSI code page" of a POSIX system is the character set of its locale.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <mutex>

#include "platform/text_encoding.h"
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

// Length of the well-formed UTF-8 sequence at text, or 1 when it is broken.
std::size_t Utf8SequenceLength(const char* text, std::size_t left) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 1;
    if (length > left) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

namespace posix {

std::string ConvertCharset(const std::string& input, const char* to, const char* from) {
    const bool fromUtf8 = std::string(from) == "UTF-8";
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
        // EILSEQ / EINVAL: skip one character (a whole UTF-8 sequence when the
        // input is UTF-8 and the sequence is well formed, else one byte).
        const std::size_t skip = fromUtf8 ? Utf8SequenceLength(in, inLeft) : 1;
        out += '?';
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

}  // namespace posix

std::string AnsiToUtf8(const std::string& ansi) {
    if (Codeset() == "UTF-8") return ansi;
    return posix::ConvertCharset(ansi, "UTF-8", Codeset().c_str());
}

std::string Utf8ToAnsi(const std::string& utf8) {
    if (Codeset() == "UTF-8") return utf8;
    return posix::ConvertCharset(utf8, Codeset().c_str(), "UTF-8");
}

}  // namespace qb::platform
