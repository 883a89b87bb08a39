#pragma once
// Paths and version records of files, and writing files so that a crash
// leaves no half-written content.
#include <cstdint>
#include <string>

namespace qb::platform {

// Full path of the running executable.
std::string ExecutablePath();
// major.minor.release from the version record of the file, "" when none.
std::string ReadFileVersion(const std::string& path);
// Path separator of the platform ('\\' or '/').
char PathDelimiter();

// --- writing files ---------------------------------------------------------
// Replaces the whole content of a file so that a crash or power loss leaves
// either the old or the new content, never a mix: the bytes go to a temporary
// file in the same folder, are flushed to disk and the temporary file is then
// renamed over the target. A target that may not be written (read-only) is
// never replaced. A new file gets mode 0644 (POSIX); an existing one keeps
// its mode. False, with a system error text, when it fails; the target is
// then untouched.
bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& error);
// Removes the temporary files that ReplaceFileDurably leaves beside path when
// the process is killed during a write. Returns how many were removed.
int RemoveStaleReplacements(const std::string& path);
// A file kept open for appending, as the log keeps the day's file. Open never
// follows a link at the path (POSIX: O_NOFOLLOW) and accepts only a regular
// file of this user; a new file gets mode 0644.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool Open(const std::string& path, std::string& error);
    // The bytes with one write at the end of the file; with flushToDisk they
    // are on disk when it returns.
    bool Append(const std::string& bytes, bool flushToDisk, std::string& error);
    // True while path still names the open file (not removed or replaced).
    bool StillAt(const std::string& path) const;
    // Size of the open file; -1 when unknown.
    std::int64_t Size() const;
    bool IsOpen() const { return handle_ != -1; }
    void Close();

private:
    std::intptr_t handle_ = -1;
};

// Appends the bytes at the end of the file with one write (a new file gets
// mode 0644 on POSIX; a link at path is not followed and only a regular file
// of this user is written). With flushToDisk the bytes are on disk before the call
// returns; without it they survive the process being killed, not a power cut.
// False, with a system error text, when it fails.
bool AppendToFile(const std::string& path, const std::string& bytes, bool flushToDisk, std::string& error);

}  // namespace qb::platform
