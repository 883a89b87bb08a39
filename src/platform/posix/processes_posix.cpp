// Single-instance probe and the process list, from POSIX semaphores and /proc.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/named_mutex.h"
#include "platform/processes.h"

namespace qb::platform {
namespace {

bool AllDigits(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

std::string ReadLink(const std::string& path) {
    std::string buffer(4096, '\0');
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || std::size_t(n) >= buffer.size()) return {};
    buffer.resize(std::size_t(n));
    return buffer;
}

// The executable of a process: the target of /proc/<pid>/exe when we may read
// it (a program replaced on disk reads "... (deleted)"), else its short name.
std::string ExecutableOf(const std::string& pidDir) {
    std::string exe = ReadLink(pidDir + "/exe");
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    if (!exe.empty()) return exe;
    std::ifstream comm(pidDir + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool ValidPid(std::uint32_t pid) {
    // 0 and values past the pid range would signal whole process groups
    return pid != 0 && pid <= std::uint32_t(std::numeric_limits<pid_t>::max());
}

// Running means: it exists and has not ended (an ended child that its parent
// has not collected yet still has an entry, in state Z).
bool StillRunning(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const auto afterName = text.rfind(')');
    return afterName == std::string::npos || afterName + 2 >= text.size() || text[afterName + 2] != 'Z';
}

// A descriptor that becomes readable when the process ends; -1 when the
// system has none (before Linux 5.3) or the process is gone.
int PidDescriptor(std::uint32_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

std::string NamedMutexSystemName(const std::string& name) {
    // Per user: another account can neither hold ours nor stop our start.
    return "/" + name + "." + std::to_string(geteuid());
}

bool NamedMutexExists(const std::string& name) {
    const std::string systemName = NamedMutexSystemName(name);
    // Opening without O_CREAT never creates it; no access counts as absent.
    sem_t* sem = sem_open(systemName.c_str(), 0);
    if (sem == SEM_FAILED) return false;
    sem_close(sem);
    // Anyone may create any name in /dev/shm: only one of our own counts.
    struct stat st {};
    const std::string file = "/dev/shm/sem." + systemName.substr(1);
    return stat(file.c_str(), &st) == 0 && st.st_uid == geteuid();
}

std::vector<ProcessEntry> SnapshotProcesses() {
    std::vector<ProcessEntry> list;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return list;
    while (dirent* entry = readdir(proc)) {
        if (!AllDigits(entry->d_name)) continue;
        ProcessEntry p;
        p.pid = static_cast<std::uint32_t>(std::strtoul(entry->d_name, nullptr, 10));
        p.exeName = ExecutableOf(std::string("/proc/") + entry->d_name);
        if (!p.exeName.empty()) list.push_back(std::move(p));
    }
    closedir(proc);
    return list;
}

bool TerminateProcessById(std::uint32_t pid) { return ValidPid(pid) && kill(static_cast<pid_t>(pid), SIGKILL) == 0; }

bool AskProcessToEnd(std::uint32_t pid) { return ValidPid(pid) && kill(static_cast<pid_t>(pid), SIGTERM) == 0; }

std::vector<std::uint32_t> WaitForProcessesToEnd(const std::vector<std::uint32_t>& pids,
                                                 std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::vector<std::uint32_t> left;
    std::vector<pollfd> watched;
    for (const std::uint32_t pid : pids) {
        if (!ValidPid(pid) || !StillRunning(pid)) continue;
        left.push_back(pid);
        watched.push_back({PidDescriptor(pid), POLLIN, 0});
    }
    const bool allWatched = std::none_of(watched.begin(), watched.end(), [](const pollfd& p) { return p.fd < 0; });
    while (!left.empty()) {
        const auto now = Clock::now();
        if (now >= deadline) break;
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (allWatched) {
            // woken by the first process that ends
            const int n = poll(watched.data(), watched.size(), int(std::min<long long>(rest, 60'000)) + 1);
            if (n < 0 && errno != EINTR) break;
        } else {
            // no descriptors here: look again shortly
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(rest, 20)));
        }
        for (std::size_t i = left.size(); i-- > 0;) {
            if (StillRunning(left[i]) && !(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (watched[i].fd >= 0) close(watched[i].fd);
            left.erase(left.begin() + std::ptrdiff_t(i));
            watched.erase(watched.begin() + std::ptrdiff_t(i));
        }
    }
    for (const pollfd& p : watched)
        if (p.fd >= 0) close(p.fd);
    return left;
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::string InstanceExecutableName() { return "QuembaBalanca"; }

}  // namespace qb::platform
