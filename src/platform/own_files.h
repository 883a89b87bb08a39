#pragma once
// Files and folders that steer the program or hold its state, accepted only
// when they are this user's (or the administrator's) and closed to others.
#include <string>
#include <vector>

namespace qb::platform {

// A folder of this user's own for settings or logs, made with its missing
// parents (POSIX: each one made here 0700, whatever the umask; folders that
// already exist on the way are left as they are). The folder itself must end
// up this user's (or the administrator's) and closed to others: one of ours
// that others may write to (made by an earlier run under a loose umask) is
// closed to 0700; one of another user is refused (Foreign). The reason is
// given when it is not Ready.
enum class OwnFolder { Ready, NotMade, Foreign };
OwnFolder MakeOwnFolder(const std::string& path, std::string& error);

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

}  // namespace qb::platform
