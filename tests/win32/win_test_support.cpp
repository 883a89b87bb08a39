/*
 * Gives the Win32 tests their text conversion, scratch folders, child processes and raw file
 * access. Paths are kept in UTF-16 and go straight to the wide API calls, while W and U8 convert
 * at the edges where tests use UTF-8. ScratchDir and Child own a system resource each and release
 * it in their destructors, so a test that leaves early still cleans up.
 */
#include "win_test_support.h"

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qb::test {

// The first call only measures and the second fills. Passing the length keeps a terminator out of
// the count, and empty text returns early because the API fails on a length of 0.
std::wstring W(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string U8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring ExeDir() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    std::wstring path(buffer, n);
    // The + 1 keeps the backslash, so callers append a file name directly.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

ScratchDir::ScratchDir(const std::wstring& leaf) {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    static LONG counter = 0;
    for (;;) {
        // Process id plus counter gives names such as qb_1234_1. A folder left by an earlier
        // process with the same id only moves the loop to the next number; another error throws,
        // as retrying would not end.
        path_ = std::wstring(temp) + leaf + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(InterlockedIncrement(&counter));
        if (CreateDirectoryW(path_.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create scratch folder");
    }
    path_ += L'\\';
}

ScratchDir::~ScratchDir() {
    // SHFileOperation wants a double-zero-terminated list without the trailing backslash.
    std::wstring from = path_.substr(0, path_.size() - 1);
    // This is the first of the two zeros; c_str() supplies the second.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

std::string ScratchDir::utf8() const { return U8(path_); }

Child::~Child() {
    if (pi_.hProcess != nullptr) {
        // A wait of 0 only asks whether the child still runs. TerminateProcess returns before the
        // process is gone, so the second wait gives it up to five seconds to let go of its files,
        // which a ScratchDir destroyed afterwards may need to delete.
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(pi_.hProcess, 99);
            WaitForSingleObject(pi_.hProcess, 5000);
        }
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
}

// Call once per object, as pi_ has room for one process. The command line is a local, writable
// string because CreateProcessW may modify it, and the quotes keep a path with spaces as one
// argument.
bool Child::Start(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    return CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) !=
           FALSE;
}

bool Child::WaitExit(DWORD milliseconds) {
    return pi_.hProcess != nullptr && WaitForSingleObject(pi_.hProcess, milliseconds) == WAIT_OBJECT_0;
}

// Gives STILL_ACTIVE (259) while the child runs, so wait for its end first.
DWORD Child::ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
}

// Wine's ntdll exports wine_get_version, which the Windows one lacks.
bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + U8(path));
}

// True for folders as well, since they have attributes too.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace qb::test
