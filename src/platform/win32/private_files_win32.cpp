// Files and folders that only this user may touch: the installer download
// (in the user's local application data, private by its inherited access
// list) and the deployment settings (written by the installer, elevated).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

// The owner is this user, the administrators or the system itself.
bool OwnedByUsOrTheSystem(const std::wstring& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            ok = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) != FALSE;
        CloseHandle(token);
    }
    for (WELL_KNOWN_SID_TYPE trusted : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD sidSize = sizeof sid;
        if (!ok && CreateWellKnownSid(trusted, nullptr, sid, &sidSize)) ok = EqualSid(owner, sid) != FALSE;
    }
    LocalFree(descriptor);
    return ok;
}

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

std::string UserCacheFolder() {
    PWSTR known = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) folder = win32::Narrow(known);
    CoTaskMemFree(known);
    return folder;
}

bool EnsurePrivateFolder(const std::string& path, std::string& error) {
    const std::wstring wide = win32::Widen(path);
    const int rc = SHCreateDirectoryExW(nullptr, wide.c_str(), nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS && rc != ERROR_FILE_EXISTS) {
        error = path + ": " + win32::ErrorText(static_cast<DWORD>(rc));
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsLink(attributes) ||
        !OwnedByUsOrTheSystem(wide)) {
        error = path + ": a pasta pertence a outro usuário";
        return false;
    }
    return true;
}

bool WritePrivateFile(const std::string& path, const std::string& bytes, std::string& error) {
    const std::wstring wide = win32::Widen(path);
    DeleteFileW(wide.c_str());  // a fresh file every time; a link goes, not its target
    win32::UniqueHandle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        error = win32::ErrorText(GetLastError());
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            error = win32::ErrorText(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

bool CheckPrivateFile(const std::string& path, std::string& error) {
    const std::wstring wide = win32::Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;  // no file: defaults
        error = path + ": " + win32::ErrorText(code);
        return false;
    }
    if (IsLink(attributes) || !OwnedByUsOrTheSystem(wide)) {
        error = path + ": o arquivo pertence a outro usuário";
        return false;
    }
    return true;
}

}  // namespace qb::platform
