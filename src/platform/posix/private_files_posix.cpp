// Files and folders that only this user may touch: the installer download
// and the deployment settings.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace qb::platform {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

std::string ErrnoText(int code) { return std::strerror(code); }

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Ours, or the administrator's, and writable by nobody else.
bool OwnedAndClosed(const struct stat& st) {
    return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string UserCacheFolder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); IsAbsolute(xdg)) return xdg;
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return std::string(home) + "/.cache";
    // No variables at all (a service): the account's own home folder.
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && IsAbsolute(pw->pw_dir))
        return std::string(pw->pw_dir) + "/.cache";
    return {};
}

bool EnsurePrivateFolder(const std::string& path, std::string& error) {
    if (path.empty() || path[0] != '/') {
        error = "pasta de download sem caminho absoluto";
        return false;
    }
    // Walks down from the root without following links: every folder that is
    // created here gets mode 0700; the last one must be ours and closed.
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 1;
    while (dir >= 0 && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (mkdirat(dir, part.c_str(), kPrivateFolderMode) == 0) (void)fchmodat(dir, part.c_str(), kPrivateFolderMode, 0);
        const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        close(dir);
        dir = next;
        if (dir < 0) error = path + ": " + ErrnoText(openError);
    }
    if (dir < 0) return false;
    // Ours: closed to others now, if an earlier version left it open.
    struct stat st {};
    bool ok = fstat(dir, &st) == 0 && st.st_uid == geteuid();
    if (ok && (st.st_mode & 0077) != 0) ok = fchmod(dir, kPrivateFolderMode) == 0;
    close(dir);
    if (!ok) error = path + ": a pasta pertence a outro usuário";
    return ok;
}

bool WritePrivateFile(const std::string& path, const std::string& bytes, std::string& error) {
    // A fresh file every time: whatever lay there (a link included) goes first.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = ErrnoText(errno);
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    (void)fchmod(fd, kPrivateFileMode);  // not the umask's choice
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = ErrnoText(errno);
            close(fd);
            return false;
        }
        done += std::size_t(n);
    }
    if (close(fd) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    return true;
}

bool CheckPrivateFile(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = path + ": " + ErrnoText(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OwnedAndClosed(st);
    if (!ok) {
        error = path + ": o arquivo pertence a outro usuário ou outros podem alterá-lo";
    } else if (st.st_uid == geteuid() && (st.st_mode & 0077) != 0) {
        (void)fchmod(fd, kPrivateFileMode);  // secrets are for this user only
    }
    close(fd);
    return ok;
}

}  // namespace qb::platform
