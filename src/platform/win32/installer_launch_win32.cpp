// Starting the downloaded installer while it is still held open (no write or
// delete sharing), with a minimal environment: PATH of the system folders and
// the variables that locate the user's profile, no token or key. An installer
// whose manifest asks for elevation goes through the shell instead, as
// Explorer would start it, with the secret variables taken out of the
// environment it inherits.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/installers.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED, missing from some SDKs

// Variables that say where things are, never what the program may do.
constexpr const wchar_t* kKeptVariables[] = {L"ALLUSERSPROFILE",
                                             L"APPDATA",
                                             L"CommonProgramFiles",
                                             L"CommonProgramFiles(x86)",
                                             L"CommonProgramW6432",
                                             L"COMPUTERNAME",
                                             L"ComSpec",
                                             L"HOMEDRIVE",
                                             L"HOMEPATH",
                                             L"LOCALAPPDATA",
                                             L"NUMBER_OF_PROCESSORS",
                                             L"OS",
                                             L"PATHEXT",
                                             L"PROCESSOR_ARCHITECTURE",
                                             L"ProgramData",
                                             L"ProgramFiles",
                                             L"ProgramFiles(x86)",
                                             L"ProgramW6432",
                                             L"PUBLIC",
                                             L"SystemDrive",
                                             L"SystemRoot",
                                             L"TEMP",
                                             L"TMP",
                                             L"USERDOMAIN",
                                             L"USERNAME",
                                             L"USERPROFILE",
                                             L"windir"};

std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

std::wstring Variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(n < size ? n : 0);
    return value;
}

// name=value pairs, sorted without regard to case, each ended by a NUL and
// the block by one more, as CreateProcessW wants them.
std::wstring MinimalEnvironmentBlock() {
    std::vector<std::wstring> entries;
    for (const wchar_t* name : kKeptVariables) {
        const std::wstring value = Variable(name);
        if (!value.empty()) entries.push_back(std::wstring(name) + L"=" + value);
    }
    std::wstring root = Variable(L"SystemRoot");
    if (root.empty()) root = L"C:\\Windows";
    entries.push_back(L"Path=" + root + L"\\system32;" + root + L";" + root + L"\\System32\\Wbem");
    std::sort(entries.begin(), entries.end(),
              [](const std::wstring& a, const std::wstring& b) { return Upper(a) < Upper(b); });
    std::wstring block;
    for (const auto& e : entries) block += e + L'\0';
    block += L'\0';
    return block;
}

// Variables that may hold secrets: out of our own environment while the shell
// starts a process that inherits it, back afterwards.
class SecretsSetAside {
public:
    SecretsSetAside() {
        LPWCH block = GetEnvironmentStringsW();
        if (block == nullptr) return;
        for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
            const std::wstring entry = p;
            const auto eq = entry.find(L'=', 1);
            if (eq == std::wstring::npos) continue;
            const std::wstring name = entry.substr(0, eq), upper = Upper(name);
            for (const wchar_t* word : {L"TOKEN", L"KEY", L"SECRET", L"PASSWORD", L"QUEMBA"}) {
                if (upper.find(word) != std::wstring::npos) {
                    saved_.emplace_back(name, entry.substr(eq + 1));
                    break;
                }
            }
        }
        FreeEnvironmentStringsW(block);
        for (const auto& [name, value] : saved_) SetEnvironmentVariableW(name.c_str(), nullptr);
    }
    ~SecretsSetAside() {
        for (const auto& [name, value] : saved_) SetEnvironmentVariableW(name.c_str(), value.c_str());
    }

private:
    std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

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
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

bool StartThroughShell(const std::wstring& file, const std::wstring& args) {
    const SecretsSetAside aside;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = args.empty() ? nullptr : args.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

}  // namespace

bool InstallerFile::Start(const std::string& parameter) {
    if (handle_ == -1) return false;
    const std::wstring file = win32::Widen(path_);
    const std::wstring args = parameter.empty() ? std::wstring() : QuoteArgument(win32::Widen(parameter));
    std::wstring commandLine = QuoteArgument(file) + (args.empty() ? L"" : L" " + args);
    std::wstring environment = MinimalEnvironmentBlock();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(), nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }
    if (GetLastError() != kElevationRequired) return false;
    return StartThroughShell(file, args);
}

}  // namespace qb::platform
