#pragma once
// The operating-system services the program needs, as one small interface.
// CMake links exactly one implementation (posix/ or win32/); callers never
// test for the platform themselves.
#include <cstdint>
#include <string>
#include <vector>

namespace qb::platform {

// --- single instance -------------------------------------------------------
// True when a named mutex (Windows) / named semaphore (POSIX) with this name
// exists and can be opened with full access. The program never creates it.
bool NamedMutexExists(const std::string& name);

// --- processes --------------------------------------------------------------
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string exeName;  // executable name as the system reports it (may be a full path)
};
std::vector<ProcessEntry> SnapshotProcesses();
// Terminates the process with exit code 0 (Windows) / SIGKILL (POSIX).
// False when it cannot be opened or terminated.
bool TerminateProcessById(std::uint32_t pid);
std::uint32_t CurrentProcessId();
// The executable name that marks other copies of the program:
// "QuembaBalanca.exe" on Windows, "QuembaBalanca" on POSIX.
std::string InstanceExecutableName();

// --- files ------------------------------------------------------------------
// Full path of the running executable.
std::string ExecutablePath();
// major.minor.release from the version record of the file, "" when none.
std::string ReadFileVersion(const std::string& path);
// Path separator of the platform ('\\' or '/').
char PathDelimiter();
// Short (8.3) form of a path; the path itself where there is none.
std::string ShortPath(const std::string& path);
// Opens a file or folder with the desktop's default handler ("open" verb).
// False when it could not be started.
bool ShellOpen(const std::string& path);

// --- durable file writes ----------------------------------------------------------
// Replaces the whole content of a file so that a crash or power loss leaves
// either the old or the new content, never a mix: the bytes go to a temporary
// file in the same folder, are flushed to disk and the temporary file is then
// renamed over the target. False, with a system error text, when it fails; the
// target is then untouched.
bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& error);
// Appends the bytes at the end of the file (created when missing) and flushes
// them to disk before returning. False, with a system error text, when it fails.
bool AppendFileDurably(const std::string& path, const std::string& bytes, std::string& error);

// --- installer of a new version ---------------------------------------------
// Checks the Authenticode signature of the file against the system's trusted
// roots (extraCaFile, when not empty, is trusted instead: test rigs only).
// False, with the reason in error, for an unsigned, altered or untrusted file.
bool VerifyInstallerSignature(const std::string& path, const std::string& extraCaFile, std::string& error);
// Starts the program at path with one parameter, detached from this process,
// without waiting for it. False when it could not be started.
bool StartDetached(const std::string& path, const std::string& parameter);

// --- time -------------------------------------------------------------------
// Offset of local time from UTC, in seconds, at the given UTC instant.
std::int64_t UtcOffsetSeconds(std::int64_t unixSeconds);

// --- text encodings -----------------------------------------------------------
// The program works in UTF-8 internally. Files without a byte-order mark
// (the settings file, new log files) are in the system's ANSI code page.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);
// Name of the ANSI code page, for messages and tests (e.g. "1252", "UTF-8").
std::string AnsiCodePageName();

}  // namespace qb::platform
