// Executable path, version resource, short paths and the shell's "open".
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {

std::string ExecutablePath() {
    // Paths may exceed MAX_PATH; grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return win32::Narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ReadFileVersion(const std::string& path) {
    const std::wstring wide = win32::Widen(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    if (size == 0) return {};
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, info.data())) return {};
    void* block = nullptr;
    UINT blockSize = 0;
    if (!VerQueryValueW(info.data(), L"\\", &block, &blockSize) || block == nullptr ||
        blockSize < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
    if (fixed->dwSignature != 0xFEEF04BD) return {};
    char text[40];
    std::snprintf(text, sizeof(text), "%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)));
    return text;
}

char PathDelimiter() { return '\\'; }

std::string ShortPath(const std::string& path) {
    const std::wstring wide = win32::Widen(path);
    const DWORD needed = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (needed == 0) return path;  // no such file, or no 8.3 names on this volume
    std::wstring shortName(needed, L'\0');
    const DWORD n = GetShortPathNameW(wide.c_str(), shortName.data(), needed);
    if (n == 0 || n >= needed) return path;
    shortName.resize(n);
    return win32::Narrow(shortName);
}

bool ShellOpen(const std::string& path) {
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", win32::Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success as a value above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace qb::platform
