// Starting a program detached on POSIX: it runs in a session of its own and
// is never waited for, so it outlives this process.
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace qb::platform {

bool StartDetached(const std::string& path, const std::string& parameter) {
    // A downloaded file has no execute bit yet.
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IXUSR) == 0) chmod(path.c_str(), st.st_mode | S_IXUSR);

    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec) without writing.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        // The installer gets none of this program's files or sockets.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        const char* argv[] = {path.c_str(), parameter.c_str(), nullptr};
        execv(path.c_str(), const_cast<char* const*>(argv));
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n;
    while ((n = read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace qb::platform
