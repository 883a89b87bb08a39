#pragma once
// Small Win32 helpers shared by the tests that run under Wine: child
// processes, scratch folders and raw file contents.
#include <windows.h>

#include <string>

namespace qb::test {

// Folder of the running test executable, with a trailing backslash (UTF-16).
std::wstring ExeDir();

// A fresh folder under %TEMP%, removed with its files when the object dies.
class ScratchDir {
public:
    explicit ScratchDir(const std::wstring& leaf = L"qb");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::wstring& path() const { return path_; }  // with trailing backslash
    std::string utf8() const;                           // the same, UTF-8

private:
    std::wstring path_;
};

// A child process; terminated (if still running) and released on destruction.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Start(const std::wstring& exe, const std::wstring& arguments);
    // True when it ended within the time.
    bool WaitExit(DWORD milliseconds);
    DWORD ExitCode() const;
    DWORD Pid() const { return pi_.dwProcessId; }

private:
    PROCESS_INFORMATION pi_{};
};

// True when the process runs under Wine rather than on Windows.
bool RunningUnderWine();

std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);

std::wstring W(const std::string& utf8);
std::string U8(const std::wstring& wide);

}  // namespace qb::test
