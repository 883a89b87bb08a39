// Executable path, version resource, short paths and the shell's "open".
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <vector>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/own_files.h"
#include "platform/win32/regular_file_win32.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {

std::string ExecutablePath() {
    // Paths may exceed MAX_PATH; grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // The call returns the length without the closing NUL when the path fits, and the full
        // buffer size when it was cut. With 260 characters of room, a path of 259 returns 259 and
        // is accepted; a longer one returns 260 and goes round again with 520.
        if (n < buffer.size()) {
            buffer.resize(n);
            return win32::Narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Gives the first three parts of the file version, or an empty string when the file has no version
// resource or it cannot be read.
std::string ReadFileVersion(const std::string& path) {
    const std::wstring wide = win32::Widen(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    if (size == 0) return {};
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, info.data())) return {};
    void* block = nullptr;
    UINT blockSize = 0;
    // On success block points into info rather than to memory of its own, so nothing is freed here
    // and info must outlive every use of fixed.
    if (!VerQueryValueW(info.data(), L"\\", &block, &blockSize) || block == nullptr ||
        blockSize < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
    if (fixed->dwSignature != 0xFEEF04BD) return {};
    char text[40];
    // Each 32-bit half packs two 16-bit parts: 0x00020005 and 0x00030007 give "2.5.3", the last 7
    // being left out. Three parts of at most five digits and two points always fit in text.
    std::snprintf(text, sizeof(text), "%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)));
    return text;
}

char PathDelimiter() { return '\\'; }

bool ShellOpen(const std::string& path) {
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", win32::Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success as a value above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace qb::platform

// The log's folder and its day file, kept open between lines.
namespace qb::platform {

OwnFolder MakeOwnFolder(const std::string& path, std::string& error) {
    // Trailing delimiters go, but never below three characters, so "C:\logs\" becomes "C:\logs"
    // while the root "C:\" keeps its own.
    std::wstring wide = win32::Widen(path);
    while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    // Creates missing parent folders too, and returns the error code directly instead of through
    // GetLastError. The "exists" codes pass because they don't tell a folder from a file; the
    // attributes below decide that.
    const int rc = SHCreateDirectoryExW(nullptr, wide.c_str(), nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS && rc != ERROR_FILE_EXISTS) {
        error = path + ": " + win32::ErrorText(static_cast<DWORD>(rc));
        return OwnFolder::NotMade;
    }
    // These are the attributes of the name itself, so a junction or symbolic link shows its
    // reparse flag and is refused even when it leads to a folder.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = path + ": não é uma pasta";
        return OwnFolder::NotMade;
    }
    return OwnFolder::Ready;
}

AppendFile::~AppendFile() { Close(); }

void AppendFile::Close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // -1 marks "no file open"; resetting it lets Close run again, from Open or the destructor,
    // without closing the handle twice.
    handle_ = -1;
}

bool AppendFile::Open(const std::string& path, std::string& error) {
    // The old file is let go first, so after a failed Open the object holds none and Append
    // reports an error.
    Close();
    // FILE_APPEND_DATA alone: every write lands at the current end of file.
    // Others may read, write, rename or remove it while it is held; a link
    // put at the name is opened as itself and refused.
    win32::UniqueHandle file = win32::OpenRegularFile(
        path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS, error);
    if (!file.valid()) return false;
    // Ownership passes to handle_; without release the local wrapper would close the file on
    // return.
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
    return true;
}

bool AppendFile::Append(const std::string& bytes, bool flushToDisk, std::string& error) {
    if (handle_ == -1) {
        error = "arquivo não aberto";
        return false;
    }
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // One write for the whole line, so that it lands in one piece.
    DWORD written = 0;
    // The flush runs only after a complete write. If the flush fails, the bytes may already be in
    // the file, so repeating the call could duplicate the line.
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || (flushToDisk && !FlushFileBuffers(file))) {
        error = win32::ErrorText(GetLastError());
        return false;
    }
    return true;
}

// Tells whether path still names the held file. Since others may rename or delete it meanwhile,
// the names prove nothing; volume serial and file index identify the file itself.
bool AppendFile::StillAt(const std::string& path) const {
    if (handle_ == -1) return false;
    BY_HANDLE_FILE_INFORMATION held{}, named{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), &held)) return false;
    // A link at path is opened as itself, so it doesn't match even if it leads to the held file.
    HANDLE file = CreateFileW(win32::Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, &named) != FALSE;
    CloseHandle(file);
    return ok && held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
}

// -1 means no open file or a failed query, which keeps it distinct from 0 for an empty file.
std::int64_t AppendFile::Size() const {
    LARGE_INTEGER size{};
    if (handle_ == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return -1;
    return size.QuadPart;
}

}  // namespace qb::platform
