// Single-instance probe and the process list, from POSIX semaphores and /proc.
#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "platform/platform.h"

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

bool TerminateProcessById(std::uint32_t pid) {
    // 0 and values past the pid range would signal whole process groups
    if (pid == 0 || pid > std::uint32_t(std::numeric_limits<pid_t>::max())) return false;
    return kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::string InstanceExecutableName() { return "QuembaBalanca"; }

}  // namespace qb::platform
