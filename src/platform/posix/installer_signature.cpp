// Authenticode check of a downloaded installer on POSIX: Debian's
// osslsigncode, run directly with an argument list (no shell involved).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace qb::platform {
namespace {

constexpr const char* kSystemRoots = "/etc/ssl/certs/ca-certificates.crt";
constexpr auto kVerifyTimeout = std::chrono::seconds(60);

// The last non-empty line of the tool's output says why it failed.
std::string LastLine(const std::string& output) {
    std::string last, line;
    for (char ch : output) {
        if (ch == '\n') {
            if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
            line.clear();
        } else {
            line += ch;
        }
    }
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    return last;
}

}  // namespace

bool VerifyInstallerSignature(const std::string& path, const std::string& extraCaFile, std::string& error) {
    const std::string caFile = extraCaFile.empty() ? kSystemRoots : extraCaFile;
    // No CRL or timestamp server is fetched: verification stays offline.
    std::vector<std::string> args = {"osslsigncode", "verify", "-ignore-cdp", "-CAfile", caFile, "-in", path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0) {
        error = "não foi possível criar o canal de saída";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "osslsigncode", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        error = "osslsigncode não pôde ser executado";
        return false;
    }

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + kVerifyTimeout;
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{pipeFd[0], POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n <= 0) break;
        output.append(buf, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        error = "a verificação da assinatura não terminou a tempo";
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = LastLine(output);
    if (output.find("No signature found") != std::string::npos) error = "No signature found";
    if (error.empty()) error = "assinatura inválida";
    return false;
}

}  // namespace qb::platform
