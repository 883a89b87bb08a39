// Executable path, paths, the desktop's "open" and durable file writes.
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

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
    // xdg-open runs detached from a grandchild, so no zombie is left behind;
    // a close-on-exec pipe tells whether the exec itself worked.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        if (fork() == 0) {
            setsid();
            // The desktop's handler may live long: it must not keep our sockets.
            close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char*>(nullptr));
            const int code = errno;
            (void)!write(pipeFds[1], &code, sizeof code);
            _exit(127);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n;
    do {
        n = read(pipeFds[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    close(pipeFds[0]);
    return n == 0;  // the pipe closed on a successful exec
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
