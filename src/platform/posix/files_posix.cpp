// Executable path, paths, the desktop's "open" and durable file writes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/posix/spawn_posix.h"

namespace qb::platform {
namespace {

std::string ErrnoText(int code) { return std::strerror(code); }

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// mkstemp's pattern: the target's name, a point and six letters or digits.
constexpr const char* kReplacementSuffix = ".XXXXXX";
constexpr mode_t kSharedFileMode = 0644;

bool IsReplacementName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    // Six small letters (".backup", ".antigo") is a name a person chose.
    return name.find_first_not_of("abcdefghijklmnopqrstuvwxyz", prefix.size()) != std::string::npos;
}

// A file without any write bit is read-only even for the administrator, as
// the read-only attribute is on Windows.
bool MayWrite(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ExecutablePath() {
    std::string buffer(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || std::size_t(n) >= buffer.size()) return {};
    buffer.resize(std::size_t(n));
    return buffer;
}

char PathDelimiter() { return '/'; }

bool ShellOpen(const std::string& path) {
    // The desktop's handler may live long: it runs detached and must not keep our sockets.
    posix::SpawnOptions options;
    options.searchPath = true;
    return posix::SpawnDetached({"xdg-open", path}, options);
}

bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& error) {
    // A read-only target is refused, as the profile API refuses it: the rename
    // below would otherwise replace it regardless of its mode.
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !MayWrite(path, st)) {
        error = ErrnoText(EACCES);
        return false;
    }
    std::string temp = path + kReplacementSuffix;
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    // A new file is readable by all and written by its owner only, whatever
    // the umask; a replaced one keeps its mode.
    (void)fchmod(fd, exists ? (st.st_mode & 07777) : kSharedFileMode);
    if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
        error = ErrnoText(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        error = ErrnoText(errno);
        unlink(temp.c_str());
        return false;
    }
    // The rename itself is on disk once the folder is synced.
    const int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
    return true;
}

int RemoveStaleReplacements(const std::string& path) {
    const std::string folder = FolderOf(path);
    const auto slash = path.find_last_of('/');
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsReplacementName(name, prefix)) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (unlinkat(dirfd(dir), name.c_str(), 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

AppendFile::~AppendFile() { Close(); }

void AppendFile::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
}

bool AppendFile::Open(const std::string& path, std::string& error) {
    Close();
    // O_NOFOLLOW: a link put in place of the file (to another user's
    // start-up script, say) is refused, never written through.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kSharedFileMode);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        error = path + ": não é um arquivo comum deste usuário";
        return false;
    }
    // A file this call made is 0644, whatever the umask.
    if ((st.st_mode & 07777) != kSharedFileMode && st.st_size == 0) (void)fchmod(fd, kSharedFileMode);
    handle_ = fd;
    return true;
}

bool AppendFile::Append(const std::string& bytes, bool flushToDisk, std::string& error) {
    if (handle_ < 0) {
        error = "arquivo não aberto";
        return false;
    }
    const int fd = static_cast<int>(handle_);
    // One write for the whole text: with O_APPEND it lands at the end in one
    // piece, and once it returns a killed process cannot lose it.
    if (!WriteAll(fd, bytes) || (flushToDisk && fdatasync(fd) != 0)) {
        error = ErrnoText(errno);
        return false;
    }
    return true;
}

bool AppendFile::StillAt(const std::string& path) const {
    if (handle_ < 0) return false;
    struct stat held {
    }, named{};
    return fstat(static_cast<int>(handle_), &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::int64_t AppendFile::Size() const {
    struct stat st {};
    if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return -1;
    return st.st_size;
}

bool AppendToFile(const std::string& path, const std::string& bytes, bool flushToDisk, std::string& error) {
    AppendFile file;
    return file.Open(path, error) && file.Append(bytes, flushToDisk, error);
}

}  // namespace qb::platform
