#pragma once
// The operating-system services the program needs, as one small interface.
// CMake links exactly one implementation (posix/ or win32/); callers never
// test for the platform themselves.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qb::platform {

// --- single instance -------------------------------------------------------
// True when a named mutex (Windows) / named semaphore (POSIX) with this name
// exists and can be opened with full access. The program never creates it.
// On POSIX the semaphore is per user: its name carries the user id, and one
// that belongs to another user counts as absent.
bool NamedMutexExists(const std::string& name);
// The name the system knows the object by: "Quemba - Balanca" on Windows,
// "/Quemba - Balanca.<uid>" on POSIX (for messages and tests).
std::string NamedMutexSystemName(const std::string& name);

// --- processes --------------------------------------------------------------
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string exeName;  // executable name as the system reports it (may be a full path)
};
std::vector<ProcessEntry> SnapshotProcesses();
// Terminates the process with exit code 0 (Windows) / SIGKILL (POSIX).
// False when it cannot be opened or terminated.
bool TerminateProcessById(std::uint32_t pid);
// Asks the process to end the orderly way, without waiting: SIGTERM (POSIX);
// on Windows the end event that a copy of the program watches (end_request.h).
// False when the request could not be delivered (no such process, no
// rights, or on Windows a process that watches no such event).
bool AskProcessToEnd(std::uint32_t pid);
// Waits until every one of the processes has ended, at most limit; returns
// those still running then (a process already gone counts as ended).
std::vector<std::uint32_t> WaitForProcessesToEnd(const std::vector<std::uint32_t>& pids,
                                                 std::chrono::milliseconds limit);
std::uint32_t CurrentProcessId();
// The executable name that marks other copies of the program:
// "QuembaBalanca.exe" on Windows, "QuembaBalanca" on POSIX.
std::string InstanceExecutableName();

// True when the user's session has a desktop to show windows on: on POSIX a
// display (DISPLAY or WAYLAND_DISPLAY); on Windows always (a desktop program
// runs in the user's session). Without one the program serves headless.
bool DesktopAvailable();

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

// --- where the program keeps its files ----------------------------------------
// True when this user may create files in the folder: a probe file is created
// and removed again (permission bits, read-only mounts and ACLs all count).
bool FolderWritable(const std::string& folder);
// The user's own folders for settings and for state such as logs, used when
// the executable's folder cannot be written (a package installed by the
// administrator): POSIX $XDG_CONFIG_HOME and $XDG_STATE_HOME, by default
// ~/.config and ~/.local/state. "" on Windows: there the files stay beside the
// executable, which the installer puts in a folder of the user's own.
std::string UserConfigFolder();
std::string UserStateFolder();
// Folder, with its trailing delimiter, of the settings that the administrator
// installs for every user of the machine ("/etc/quembabalanca/" on POSIX);
// "" on Windows, where they lie beside the executable.
std::string SystemConfigFolder();

// --- durable file writes ----------------------------------------------------------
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
// A folder of this user's own for settings or logs, made with its missing
// parents (POSIX: each one made here 0700, whatever the umask; folders that
// already exist on the way are left as they are). The folder itself must end
// up this user's (or the administrator's) and closed to others: one of ours
// that others may write to (made by an earlier run under a loose umask) is
// closed to 0700; one of another user is refused (Foreign). The reason is
// given when it is not Ready.
enum class OwnFolder { Ready, NotMade, Foreign };
OwnFolder MakeOwnFolder(const std::string& path, std::string& error);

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
inline bool AppendFileDurably(const std::string& path, const std::string& bytes, std::string& error) {
    return AppendToFile(path, bytes, true, error);
}
// A file that steers the program (the settings file, the deployment file),
// read only when it is this user's (or the administrator's) and no one else
// may write to it, opened without following a link. Its mode and owner are
// never changed: the program only reads it.
//   Missing: no such file; nothing read, no reason.
//   Refused: another account could have written it (a link in its place,
//            another user's file, one the group or others may write to).
//   Unreadable: ours but no regular file (a folder), or reading failed.
enum class OwnFileRead { Missing, Read, Refused, Unreadable };
OwnFileRead ReadOwnFile(const std::string& path, std::string& bytes, std::string& error);
// ReadOwnFile's judgement alone: false, with the reason, when refused or
// unreadable; a missing file passes.
bool CheckPrivateFile(const std::string& path, std::string& error);

// --- installer of a new version ---------------------------------------------
// The user's own cache folder (LOCALAPPDATA; XDG_CACHE_HOME, ~/.cache), never
// a shared temporary folder; "" when there is none.
std::string UserCacheFolder();
// A folder of this user's own for downloads, held open while it is used so
// that nobody can swap it, or a folder on its way, for another. Open resolves
// the base once (links in it followed: /home may lead to /var/home), then
// creates or opens each folder below it without following links, and
// requires every one of them to belong to this user and to be closed to
// others (POSIX: created 0700, one of ours found open is closed; Windows:
// created with a protected access list of this user and the system; one that
// grants other users write access is refused). Files in it are made,
// written and removed through the held folder (POSIX: openat, unlinkat).
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool Open(const std::string& base, const std::vector<std::string>& subfolders, std::string& error);
    // The folder's resolved path, without a trailing delimiter.
    const std::string& Path() const { return path_; }
    // Starts a new file readable and writable by this user only (POSIX:
    // 0600), replacing a file of that name; a link is never followed.
    bool Create(const std::string& name, std::string& error);
    bool Write(const char* data, std::size_t size, std::string& error);
    // Closes the file being written; false when its last bytes did not land.
    bool Finish(std::string& error);
    // Removes a file of the folder (a link itself, never its target); true
    // when it is gone.
    bool Remove(const std::string& name);
    std::intptr_t Handle() const { return dir_; }

private:
    void Close();
    std::intptr_t dir_ = -1;
    std::intptr_t file_ = -1;
    std::string path_;
};

// Who may publish installers: the SHA-256 fingerprints of the accepted
// signers' public keys (SubjectPublicKeyInfo) and of accepted signer
// certificates (64 hex digits, lower case), and, in test builds only, a CA
// file that replaces the system's trusted roots. A signer on either list is
// accepted.
struct InstallerTrust {
    std::vector<std::string> signerSha256;
    std::string testCaFile;
    std::vector<std::string> signerKeySha256;
};

// What the version record of a checked installer says (covered by its
// signature).
struct InstallerVersion {
    std::uint16_t number[4] = {0, 0, 0, 0};  // file version, major first
    std::string text;                         // "major.minor.release"
    std::string signerKeySha256;              // its "SignerKeySha256" text, "" when none
};

// Whether this system runs the vendor's installers (Windows). Elsewhere the
// program is updated by the system's own packages, and the update step only
// says that a new version exists.
bool InstallersCanBeApplied();

// A downloaded installer, held open from its check until its start, so the
// bytes that were checked are the bytes that run: no one can swap the file in
// between (POSIX: the open descriptor is checked and started; Windows: the
// file is held without write or delete sharing).
class InstallerFile {
public:
    InstallerFile() = default;
    ~InstallerFile();
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    // Opens the file for reading; it must be a regular file of this user.
    bool Open(const std::string& path, std::string& error);
    // The same for a file of a held private folder, reached through it.
    bool OpenIn(const PrivateFolder& folder, const std::string& name, std::string& error);
    // Valid Authenticode signature, chain to a trusted root, a signer
    // certificate with the code-signing purpose and a fingerprint on the
    // list. False, with the reason, otherwise (an empty list accepts nothing).
    bool Verify(const InstallerTrust& trust, std::string& error);
    // The version record of the held file; false when it has none.
    bool ReadVersion(InstallerVersion& version);
    // Starts the checked file with one parameter, detached, not waited for,
    // with a minimal environment. False when it could not be started.
    bool Start(const std::string& parameter);
    void Close();
    const std::string& Path() const { return path_; }

private:
    bool OpenAt(int dir, const std::string& name, const std::string& path, std::string& error);
    std::intptr_t handle_ = -1;
    std::string path_;
};

// Open, then Verify, for callers that only check.
bool VerifyInstallerSignature(const std::string& path, const InstallerTrust& trust, std::string& error);
// Starts the program at path with one parameter, detached from this process,
// without waiting for it, with a minimal environment. False when it could not
// be started.
bool StartDetached(const std::string& path, const std::string& parameter);
// Canonical form of a certificate fingerprint: hex digits in lower case, with
// colons and blanks dropped; "" when the text is no SHA-256 fingerprint.
std::string NormalizeSha256(const std::string& text);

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
