// Executable path, paths, the desktop's "open" and durable file writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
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

std::string ShortPath(const std::string& path) { return path; }

bool ShellOpen(const std::string& path) {
    // The desktop's handler may live long: it runs detached and must not keep our sockets.
    return posix::SpawnDetached({"xdg-open", path}, true, false);
}

bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& error) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    // Keep the permissions of the file being replaced (mkstemp makes 0600).
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        (void)fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        (void)fchmod(fd, 0666 & ~mask);
    }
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

bool AppendFileDurably(const std::string& path, const std::string& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    if (!WriteAll(fd, bytes) || fdatasync(fd) != 0) {
        error = ErrnoText(errno);
        close(fd);
        return false;
    }
    if (close(fd) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    return true;
}

}  // namespace qb::platform
