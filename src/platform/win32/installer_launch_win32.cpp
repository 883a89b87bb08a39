// Starting the downloaded installer through the shell, as Explorer would:
// the shell honours the installer's manifest (elevation prompt included).
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

// Quotes one argument so that CommandLineToArgvW gives it back whole.
std::wstring QuoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

bool StartDetached(const std::string& path, const std::string& parameter) {
    const std::wstring file = win32::Widen(path);
    const std::wstring args = parameter.empty() ? std::wstring() : QuoteArgument(win32::Widen(parameter));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = args.empty() ? nullptr : args.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

}  // namespace qb::platform
