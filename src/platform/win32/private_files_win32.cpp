// Files and folders that only this user may touch: the installer download
// (in the user's local application data, private by its inherited access
// list) and the deployment settings (written by the installer, elevated).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/own_files.h"
#include "platform/user_folders.h"
#include "platform/win32/regular_file_win32.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

// The SID of this process's user, as bytes; empty when unknown.
std::string CurrentUserSid() {
    std::string sid;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        sid.assign(static_cast<const char*>(user), GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

bool IsSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// This user, the administrators or the system itself.
bool IsTrusted(PSID sid, const std::string& user) {
    if (!user.empty() && EqualSid(sid, const_cast<char*>(user.data()))) return true;
    return IsSid(sid, WinBuiltinAdministratorsSid) || IsSid(sid, WinLocalSystemSid);
}

// True when the access list lets nobody else change the object: no entry
// that grants write, delete or a change of the list itself to anyone but
// this user, the administrators and the system (not "Authenticated Users",
// "Users" or "Everyone" above all). No list at all grants everything.
bool ClosedToOthers(PACL dacl, const std::string& user) {
    if (dacl == nullptr) return false;
    constexpr ACCESS_MASK kChanges = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                     FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                     GENERIC_ALL | MAXIMUM_ALLOWED;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;                                              // denials only take away
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for what is made inside, checked there
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kChanges) == 0) continue;
        PSID sid = &allowed->SidStart;
        if (IsTrusted(sid, user) || IsSid(sid, WinCreatorOwnerRightsSid)) continue;
        return false;
    }
    return true;
}

// Owner and access list read from the open handle (not by name again).
bool HandleIsPrivate(HANDLE handle, std::string& why) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        why = "permissões ilegíveis";
        return false;
    }
    const std::string user = CurrentUserSid();
    bool ok = owner != nullptr && IsTrusted(owner, user);
    if (!ok) {
        why = "pertence a outro usuário";
    } else if (!ClosedToOthers(dacl, user)) {
        why = "outros usuários podem alterá-lo";
        ok = false;
    }
    LocalFree(descriptor);
    return ok;
}

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A folder opened as itself (a link is not followed), readable for its
// access list, held without delete sharing: it cannot be renamed or removed
// while held.
HANDLE OpenFolder(const std::wstring& path, bool followLinks) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

}  // namespace

std::string UserCacheFolder() {
    PWSTR known = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) folder = win32::Narrow(known);
    CoTaskMemFree(known);
    return folder;
}

PrivateFolder::~PrivateFolder() { Close(); }

void PrivateFolder::Close() {
    if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
    if (dir_ != -1) CloseHandle(reinterpret_cast<HANDLE>(dir_));
    file_ = dir_ = -1;
}

bool PrivateFolder::Open(const std::string& base, const std::vector<std::string>& subfolders, std::string& error) {
    Close();
    path_ = base;
    while (path_.size() > 3 && (path_.back() == '\\' || path_.back() == '/')) path_.pop_back();
    // The base as the system resolves it, once; then each folder below it.
    HANDLE dir = OpenFolder(win32::Widen(path_), true);
    std::string why;
    if (dir == INVALID_HANDLE_VALUE) {
        error = path_ + ": " + win32::ErrorText(GetLastError());
        return false;
    }
    if (!HandleIsPrivate(dir, why)) {
        CloseHandle(dir);
        error = path_ + ": a pasta " + why;
        return false;
    }
    // Folders made here get a protected list: this user and the system,
    // nothing inherited from above.
    const std::string user = CurrentUserSid();
    LPWSTR userText = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(const_cast<char*>(user.data()), &userText)) {
        CloseHandle(dir);
        error = "usuário desconhecido";
        return false;
    }
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(userText) + L")(A;OICI;FA;;;SY)";
    LocalFree(userText);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        CloseHandle(dir);
        error = "lista de acesso: " + win32::ErrorText(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    bool ok = true;
    for (const std::string& part : subfolders) {
        if (part.empty() || part == "." || part == ".." || part.find_first_of("\\/:") != std::string::npos) {
            error = "nome de pasta inválido: " + part;
            ok = false;
            break;
        }
        path_ += "\\" + part;
        const std::wstring wide = win32::Widen(path_);
        if (!CreateDirectoryW(wide.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = path_ + ": " + win32::ErrorText(GetLastError());
            ok = false;
            break;
        }
        HANDLE next = OpenFolder(wide, false);
        BY_HANDLE_FILE_INFORMATION info{};
        if (next == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(next, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsLink(info.dwFileAttributes) ||
            !HandleIsPrivate(next, why)) {
            if (next != INVALID_HANDLE_VALUE) CloseHandle(next);
            error = path_ + ": a pasta " + (why.empty() ? std::string("não é uma pasta comum") : why);
            ok = false;
            break;
        }
        CloseHandle(dir);
        dir = next;
    }
    LocalFree(descriptor);
    if (!ok) {
        CloseHandle(dir);
        return false;
    }
    dir_ = reinterpret_cast<std::intptr_t>(dir);
    return true;
}

bool PrivateFolder::Create(const std::string& name, std::string& error) {
    if (dir_ == -1) {
        error = "pasta não aberta";
        return false;
    }
    if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
    file_ = -1;
    const std::wstring wide = win32::Widen(path_ + "\\" + name);
    DeleteFileW(wide.c_str());  // a fresh file every time; a link goes, not its target
    // Its access list comes from the protected folder.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = win32::ErrorText(GetLastError());
        return false;
    }
    file_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool PrivateFolder::Write(const char* data, std::size_t size, std::string& error) {
    if (file_ == -1) {
        error = "arquivo não aberto";
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file_), data + done, chunk, &written, nullptr) || written == 0) {
            error = win32::ErrorText(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

bool PrivateFolder::Finish(std::string& error) {
    if (file_ == -1) return true;
    const BOOL ok = CloseHandle(reinterpret_cast<HANDLE>(file_));
    file_ = -1;
    if (!ok) error = win32::ErrorText(GetLastError());
    return ok != FALSE;
}

bool PrivateFolder::Remove(const std::string& name) {
    if (dir_ == -1) return false;
    return DeleteFileW(win32::Widen(path_ + "\\" + name).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

OwnFileRead ReadOwnFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    // Owner and access list of the very handle that is then read.
    win32::UniqueHandle file =
        win32::OpenRegularFile(path, GENERIC_READ | READ_CONTROL,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, error);
    if (!file.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return OwnFileRead::Missing;  // defaults
        // a link in the file's place is refused (never followed)
        return code == win32::kLinkRefused ? OwnFileRead::Refused : OwnFileRead::Unreadable;
    }
    std::string why;
    if (!HandleIsPrivate(file.get(), why)) {
        error = path + ": o arquivo " + why;
        return OwnFileRead::Refused;
    }
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            error = path + ": " + win32::ErrorText(GetLastError());
            return OwnFileRead::Unreadable;
        }
        if (got == 0) return OwnFileRead::Read;
        bytes.append(buffer, got);
    }
}

bool CheckPrivateFile(const std::string& path, std::string& error) {
    std::string bytes;
    const OwnFileRead read = ReadOwnFile(path, bytes, error);
    return read == OwnFileRead::Read || read == OwnFileRead::Missing;
}

}  // namespace qb::platform
