#include "platform/posix/spawn_posix.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace qb::platform::posix {
namespace {

constexpr const char* kSystemPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Variables that say where the user's session is, never what it may do.
constexpr const char* kSessionVariables[] = {"HOME",
                                             "USER",
                                             "LOGNAME",
                                             "LANG",
                                             "LC_ALL",
                                             "TZ",
                                             "DISPLAY",
                                             "WAYLAND_DISPLAY",
                                             "XAUTHORITY",
                                             "XDG_RUNTIME_DIR",
                                             "DBUS_SESSION_BUS_ADDRESS"};

std::vector<char*> PointersOf(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (const auto& each : texts) out.push_back(const_cast<char*>(each.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> MinimalEnvironment(bool withDesktopSession) {
    std::vector<std::string> env = {kSystemPath};
    if (!withDesktopSession) {
        env.emplace_back("LC_ALL=C");
        return env;
    }
    for (const char* name : kSessionVariables)
        if (const char* value = std::getenv(name); value != nullptr) env.push_back(std::string(name) + "=" + value);
    return env;
}

bool SpawnDetached(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return false;
    // Built before the fork: the child only execs or exits.
    std::vector<char*> args = PointersOf(argv);
    std::vector<char*> envp;
    if (options.environment != nullptr) envp = PointersOf(*options.environment);
    char** const childEnv = options.environment != nullptr ? envp.data() : environ;

    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec) without writing. The child exits at once,
    // so no zombie is left behind.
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
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (options.silent) {
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, STDIN_FILENO);
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
        }
        if (options.executableFd >= 0) {
            // A script started from a descriptor reads itself through
            // /dev/fd/N: that one descriptor stays open across the exec.
            const int fd = fcntl(options.executableFd, F_DUPFD, 3);
            if (fd >= 0) fexecve(fd, args.data(), childEnv);
        } else if (options.searchPath) {
            // execvpe looks the name up on the PATH of our own environment.
            execvpe(args[0], args.data(), childEnv);
        } else {
            execve(args[0], args.data(), childEnv);
        }
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int execError = 0;
    ssize_t n;
    while ((n = read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {}
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace qb::platform::posix
