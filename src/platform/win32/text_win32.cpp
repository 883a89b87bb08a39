// Text conversions between UTF-8, UTF-16 and the system's ANSI code page.
#include <string>

#include "platform/text_encoding.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace win32 {
namespace {

// Two passes: the first call measures, the second fills. The length is passed explicitly, so n has
// no terminating zero and embedded zeros survive. In UTF-8 the two bytes C3 A9 give n = 1.
std::wstring ToWide(UINT codePage, const std::string& bytes) {
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

// length counts UTF-16 units, not characters. The guard also keeps out -1, which the API would
// take as "read up to the terminating zero".
std::string FromWide(UINT codePage, const wchar_t* wide, int length) {
    if (length <= 0) return {};
    const int n = WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide, length, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::wstring Widen(const std::string& utf8) { return ToWide(CP_UTF8, utf8); }

std::string Narrow(const wchar_t* wide, int length) { return FromWide(CP_UTF8, wide, length); }

std::string Narrow(const std::wstring& wide) { return Narrow(wide.data(), static_cast<int>(wide.size())); }

std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in the pointer, hence
    // the cast; that buffer has to go back through LocalFree.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n > 0 ? Narrow(buffer, static_cast<int>(n)) : std::string();
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Unknown codes have no system text, so callers still get something to show, such as "error
    // 1234".
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

}  // namespace win32

// Goes through UTF-16, since Windows converts each code page only to and from it.
std::string AnsiToUtf8(const std::string& ansi) {
    const std::wstring wide = win32::ToWide(CP_ACP, ansi);
    return win32::Narrow(wide);
}

std::string Utf8ToAnsi(const std::string& utf8) {
    // Characters the code page lacks become its default character ("?").
    const std::wstring wide = win32::Widen(utf8);
    return win32::FromWide(CP_ACP, wide.data(), static_cast<int>(wide.size()));
}

}  // namespace qb::platform
