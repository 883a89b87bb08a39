// Files and folders that only this user may touch: the installer download
// and the deployment settings.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/own_files.h"
#include "platform/user_folders.h"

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

PrivateFolder::~PrivateFolder() { Close(); }

void PrivateFolder::Close() {
    if (file_ >= 0) close(static_cast<int>(file_));
    if (dir_ >= 0) close(static_cast<int>(dir_));
    file_ = dir_ = -1;
}

bool PrivateFolder::Open(const std::string& base, const std::vector<std::string>& subfolders, std::string& error) {
    Close();
    if (!IsAbsolute(base.c_str())) {
        error = "pasta de download sem caminho absoluto";
        return false;
    }
    // The base is whatever the system makes of it, once: a home reached
    // through a link works, and nothing below is ever looked up by name again.
    char* resolved = realpath(base.c_str(), nullptr);
    if (resolved == nullptr) {
        error = base + ": " + ErrnoText(errno);
        return false;
    }
    path_ = resolved;
    std::free(resolved);
    int dir = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = path_ + ": " + ErrnoText(errno);
        return false;
    }
    // The base itself: ours (or the administrator's) and closed to others, or
    // whoever may write to it could put their own folders in our way.
    struct stat baseStat {};
    if (fstat(dir, &baseStat) != 0 || !OwnedAndClosed(baseStat)) {
        close(dir);
        error = path_ + ": a pasta pertence a outro usuário ou outros podem alterá-la";
        return false;
    }
    for (const std::string& part : subfolders) {
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
            close(dir);
            error = "nome de pasta inválido: " + part;
            return false;
        }
        path_ += "/" + part;
        const bool made = mkdirat(dir, part.c_str(), kPrivateFolderMode) == 0;
        const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        close(dir);
        dir = next;
        if (dir < 0) {
            error = path_ + ": " + ErrnoText(openError);
            return false;
        }
        // Every folder of ours on the way is this user's and closed to others:
        // one that another user could write to lets them swap what is below.
        struct stat st {};
        bool ok = fstat(dir, &st) == 0 && st.st_uid == geteuid();
        if (ok && (made || (st.st_mode & 0077) != 0)) ok = fchmod(dir, kPrivateFolderMode) == 0;
        if (!ok) {
            close(dir);
            error = path_ + ": a pasta pertence a outro usuário";
            return false;
        }
    }
    dir_ = dir;
    return true;
}

bool PrivateFolder::Create(const std::string& name, std::string& error) {
    if (dir_ < 0) {
        error = "pasta não aberta";
        return false;
    }
    if (file_ >= 0) close(static_cast<int>(file_));
    file_ = -1;
    const int dir = static_cast<int>(dir_);
    // A fresh file every time: whatever lay there (a link included) goes first.
    if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
        error = ErrnoText(errno);
        return false;
    }
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    (void)fchmod(fd, kPrivateFileMode);  // not the umask's choice
    file_ = fd;
    return true;
}

bool PrivateFolder::Write(const char* data, std::size_t size, std::string& error) {
    if (file_ < 0) {
        error = "arquivo não aberto";
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(static_cast<int>(file_), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = ErrnoText(errno);
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

bool PrivateFolder::Finish(std::string& error) {
    if (file_ < 0) return true;
    const int rc = close(static_cast<int>(file_));
    file_ = -1;
    if (rc != 0) {
        error = ErrnoText(errno);
        return false;
    }
    return true;
}

bool PrivateFolder::Remove(const std::string& name) {
    if (dir_ < 0) return false;
    return unlinkat(static_cast<int>(dir_), name.c_str(), 0) == 0 || errno == ENOENT;
}

OwnFileRead ReadOwnFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return OwnFileRead::Missing;
        error = path + ": " + ErrnoText(errno);
        // a link put in the file's place is refused, never followed
        return errno == ELOOP ? OwnFileRead::Refused : OwnFileRead::Unreadable;
    }
    // Judged and read through the one descriptor; its mode and owner are
    // left as they are (the deployment file is shared with a group).
    struct stat st {};
    if (fstat(fd, &st) != 0 || !OwnedAndClosed(st)) {
        close(fd);
        error = path + ": o arquivo pertence a outro usuário ou outros podem alterá-lo";
        return OwnFileRead::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        error = path + ": não é um arquivo comum";
        return OwnFileRead::Unreadable;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": " + ErrnoText(errno);
            close(fd);
            return OwnFileRead::Unreadable;
        }
        if (n == 0) break;
        bytes.append(buffer, std::size_t(n));
    }
    close(fd);
    return OwnFileRead::Read;
}

namespace {

// Makes the folder (0700) when missing, with its missing parents, and opens
// it as itself: a link in its place is not followed.
int MakeFolderAndOpen(const std::string& folder, bool& made, std::string& error) {
    const auto slash = folder.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
    struct stat up {};
    if (parent != folder && stat(parent.c_str(), &up) != 0) {
        bool parentMade = false;
        const int fd = MakeFolderAndOpen(parent, parentMade, error);
        if (fd < 0) return -1;
        // whatever the umask: a parent made here is this user's alone
        if (parentMade) (void)fchmod(fd, kPrivateFolderMode);
        close(fd);
    }
    made = mkdir(folder.c_str(), kPrivateFolderMode) == 0;
    if (!made && errno != EEXIST) {
        error = folder + ": " + ErrnoText(errno);
        return -1;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) error = folder + ": " + ErrnoText(errno);
    return fd;
}

}  // namespace

OwnFolder MakeOwnFolder(const std::string& path, std::string& error) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!IsAbsolute(folder.c_str())) {
        error = folder + ": pasta sem caminho absoluto";
        return OwnFolder::NotMade;
    }
    bool made = false;
    const int fd = MakeFolderAndOpen(folder, made, error);
    if (fd < 0) return OwnFolder::NotMade;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && st.st_uid == geteuid() && (made || (st.st_mode & 0077) != 0)) {
        // Ours: made now, or made open by an earlier run under a loose umask.
        ok = fchmod(fd, kPrivateFolderMode) == 0 && fstat(fd, &st) == 0;
    }
    OwnFolder result = OwnFolder::Ready;
    if (!ok) {
        error = folder + ": " + ErrnoText(errno);
        result = OwnFolder::NotMade;
    } else if (!OwnedAndClosed(st)) {
        error = folder + ": a pasta pertence a outro usuário ou outros podem alterá-la";
        result = OwnFolder::Foreign;
    }
    close(fd);
    return result;
}

bool CheckPrivateFile(const std::string& path, std::string& error) {
    std::string bytes;
    const OwnFileRead read = ReadOwnFile(path, bytes, error);
    return read == OwnFileRead::Read || read == OwnFileRead::Missing;
}

}  // namespace qb::platform
