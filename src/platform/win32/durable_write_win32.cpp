// Crash-safe file writes: the settings file is replaced as a whole and is on
// disk before the call returns; log lines are appended, flushed on request.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

bool WriteAll(HANDLE file, const std::string& bytes, bool flushToDisk, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            error = win32::ErrorText(GetLastError());
            return false;
        }
        done += written;
    }
    if (flushToDisk && !FlushFileBuffers(file)) {
        error = win32::ErrorText(GetLastError());
        return false;
    }
    return true;
}

// A virus scanner or an indexer may hold the target open for a moment;
// a short wait is better than a failed settings write.
bool MoveOverTarget(const std::wstring& from, const std::wstring& to, std::string& error) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD code = GetLastError();
        const bool transient = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
        if (!transient || attempt >= 10) {
            error = win32::ErrorText(code);
            return false;
        }
        Sleep(50);
    }
}

// The temporary file's name: the target's, a point, the process id, a point,
// the attempt number and ".tmp".
bool IsReplacementName(const std::wstring& name, const std::wstring& prefix) {
    const std::wstring suffix = L".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::wstring middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dot = middle.find(L'.');
    auto digits = [](const std::wstring& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    };
    return dot != std::wstring::npos && digits(middle.substr(0, dot)) && digits(middle.substr(dot + 1));
}

}  // namespace

bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& error) {
    const std::wstring target = win32::Widen(path);
    // A read-only file stays as it is, as the profile API leaves it.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        error = win32::ErrorText(ERROR_ACCESS_DENIED);
        return false;
    }
    // The temporary file lies beside the target, so the final move stays on one volume.
    std::wstring temp;
    win32::UniqueHandle file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(attempt) + L".tmp";
        file.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file.valid()) {
        error = win32::ErrorText(GetLastError());
        return false;
    }
    const bool written = WriteAll(file.get(), bytes, true, error);
    file.reset();
    if (!written || !MoveOverTarget(temp, target, error)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

int RemoveStaleReplacements(const std::string& path) {
    const std::wstring target = win32::Widen(path);
    const auto cut = target.find_last_of(L"\\/");
    const std::wstring folder = cut == std::wstring::npos ? L"" : target.substr(0, cut + 1);
    const std::wstring prefix = (cut == std::wstring::npos ? target : target.substr(cut + 1)) + L".";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((target + L".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        if (IsReplacementName(found.cFileName, prefix) && DeleteFileW((folder + found.cFileName).c_str())) ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

bool AppendToFile(const std::string& path, const std::string& bytes, bool flushToDisk, std::string& error) {
    AppendFile file;  // a link or folder at path is refused
    return file.Open(path, error) && file.Append(bytes, flushToDisk, error);
}

}  // namespace qb::platform
