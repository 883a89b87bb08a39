// Crash-safe file writes: the settings file is replaced as a whole, log lines
// are appended; both reach the disk before the call returns.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

bool WriteAll(HANDLE file, const std::string& bytes, std::string& error) {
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
    if (!FlushFileBuffers(file)) {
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

}  // namespace

bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& error) {
    const std::wstring target = win32::Widen(path);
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
    const bool written = WriteAll(file.get(), bytes, error);
    file.reset();
    if (!written || !MoveOverTarget(temp, target, error)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool AppendFileDurably(const std::string& path, const std::string& bytes, std::string& error) {
    // FILE_APPEND_DATA alone: every write lands at the current end of file.
    win32::UniqueHandle file(CreateFileW(win32::Widen(path).c_str(), FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = win32::ErrorText(GetLastError());
        return false;
    }
    return WriteAll(file.get(), bytes, error);
}

}  // namespace qb::platform
