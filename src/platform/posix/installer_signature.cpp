// Authenticode check of a downloaded installer on POSIX. The file is held
// open from here until it starts: Debian's osslsigncode (by its absolute
// path, no shell, a minimal environment) checks the signature and chain from
// that open descriptor, and OpenSSL reads the signer certificate from it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/installer_trust.h"
#include "platform/installers.h"
#include "platform/own_files.h"
#include "platform/posix/installer_signer_posix.h"
#include "platform/posix/spawn_posix.h"

#ifndef QB_OSSLSIGNCODE
// The build may define another path. It must be a full one, because posix_spawn does not search
// PATH.
#define QB_OSSLSIGNCODE "/usr/bin/osslsigncode"
#endif

namespace qb::platform {
namespace {

constexpr const char* kSystemRoots = "/etc/ssl/certs/ca-certificates.crt";
// One limit for all the reading of the checker's output, not a fresh one for each poll.
constexpr auto kVerifyTimeout = std::chrono::seconds(60);
constexpr int kCheckedFd = 3;  // where the checker finds the file: /dev/fd/3

// The last non-empty line of the tool's output says why it failed.
std::string LastLine(const std::string& output) {
    // A line of blanks, tabs or carriage returns never replaces the one kept, so "Failed\n\r\n"
    // still gives "Failed".
    std::string last, line;
    for (char ch : output) {
        if (ch == '\n') {
            if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
            line.clear();
        } else {
            line += ch;
        }
    }
    // Text after the last newline counts as a line too.
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    return last;
}

// Why the checker refused, in words a shop's technician can act on, with
// the checker's own line beside them.
std::string RefusalReason(const std::string& output) {
    struct Known {
        const char* phrase;
        const char* reason;
    };
    // The order here decides, not the order in the output: the first phrase of the table found
    // anywhere wins. Output with both "certificate has expired" and "mismatch" is reported as
    // expired, so the broad "mismatch" stays last.
    static const Known kKnown[] = {
        {"No signature found", "No signature found"},
        {"certificate has expired", "certificado do assinante vencido"},
        {"certificate is not yet valid", "certificado do assinante ainda não válido"},
        {"unable to get local issuer certificate", "certificado de origem não confiável"},
        {"self-signed certificate", "certificado de origem não confiável"},
        {"self signed certificate", "certificado de origem não confiável"},
        {"certificate revoked", "certificado revogado"},
        {"unsupported certificate purpose", "o certificado do assinante não é de assinatura de código"},
        {"Calculated message digest", "o arquivo foi alterado depois de assinado"},
        {"mismatch", "o arquivo foi alterado depois de assinado"},
    };
    for (const Known& k : kKnown) {
        const auto at = output.find(k.phrase);
        if (at == std::string::npos) continue;
        if (std::strcmp(k.phrase, "No signature found") == 0) return k.reason;
        // Cuts out the whole line around the phrase. In "ok\nError: mismatch\n" the phrase is at
        // 10, from is 2 and to is 18, so 15 characters from 3 give "Error: mismatch". A missing
        // newline on either side means the start or end of the output.
        const auto from = output.rfind('\n', at);
        const auto to = output.find('\n', at);
        std::string line =
            output.substr(from == std::string::npos ? 0 : from + 1,
                          (to == std::string::npos ? output.size() : to) - (from == std::string::npos ? 0 : from + 1));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return std::string(k.reason) + " (" + line + ")";
    }
    const std::string last = LastLine(output);
    return last.empty() ? "assinatura inválida" : last;
}

// Runs the checker on the open file; true when it accepts signature and chain.
bool RunChecker(int fd, const std::string& caFile, std::string& error) {
    std::vector<std::string> args = {
        QB_OSSLSIGNCODE, "verify", "-ignore-cdp", "-CAfile", caFile, "-in", "/dev/fd/" + std::to_string(kCheckedFd)};
    // argv and envp only point into the strings of args and env, so those vectors must stay alive
    // and unchanged until posix_spawn returns. Both arrays end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = posix::MinimalEnvironment(false);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFd[2];
    // Close-on-exec keeps the pipe's own descriptors out of the checker; the copies that dup2
    // makes on stdout and stderr do not inherit the flag and stay open.
    if (pipe2(pipeFd, O_CLOEXEC) != 0) {
        error = "não foi possível criar o canal de saída";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Comes after the two output copies: the pipe's write end may itself be number 3 here, and
    // this step would overwrite it before it was copied.
    posix_spawn_file_actions_adddup2(&actions, fd, kCheckedFd);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, QB_OSSLSIGNCODE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never see the end of the output and each
    // run would last until the deadline.
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        error = std::string(QB_OSSLSIGNCODE) + " não pôde ser executado";
        return false;
    }

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + kVerifyTimeout;
    bool timedOut = false;
    for (;;) {
        // The time left is computed anew on each turn, so a checker that keeps writing cannot
        // extend the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{pipeFd[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which alone decides to
        // give up.
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n <= 0) break;
        output.append(buf, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
    // Killed before the wait, which would otherwise block on a checker that hangs. The wait is
    // still needed to reap the child.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (timedOut) {
        error = "a verificação da assinatura não terminou a tempo";
        return false;
    }
    // Only a normal exit with code 0 accepts the file; death by a signal is a refusal like any
    // other exit code.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = RefusalReason(output);
    return false;
}

}  // namespace

InstallerFile::~InstallerFile() { Close(); }

// Resetting the handle makes a second call harmless, as when the destructor follows an explicit
// Close. path_ keeps its value.
void InstallerFile::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
}

bool InstallerFile::Open(const std::string& path, std::string& error) { return OpenAt(AT_FDCWD, path, path, error); }

// The name is looked up from the folder's open handle, so renaming the folder meanwhile does not
// redirect it. The joined path serves for messages and as the first argument that Start passes.
bool InstallerFile::OpenIn(const PrivateFolder& folder, const std::string& name, std::string& error) {
    if (folder.Handle() < 0) {
        error = "pasta não aberta";
        return false;
    }
    return OpenAt(static_cast<int>(folder.Handle()), name, folder.Path() + "/" + name, error);
}

// The earlier file is closed first, so after a failed open the object holds none, and Verify,
// ReadVersion and Start all refuse.
bool InstallerFile::OpenAt(int dir, const std::string& name, const std::string& path, std::string& error) {
    Close();
    path_ = path;
    // O_NOFOLLOW refuses a symbolic link only as the last part of the name; links in the folders
    // before it are still followed.
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Only a plain file of this user that nobody else may change.
    struct stat st {};
    // The facts come from the open descriptor, not the path, so they describe the very file that
    // is held. Mode 0644 passes; 0664 is refused for its group write bit.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        error = path + ": o instalador não é um arquivo privado deste usuário";
        return false;
    }
    handle_ = fd;
    return true;
}

// Both halves are needed: ReadInstallerSigner only extracts the certificate and proves nothing
// about the file's contents, while RunChecker validates signature and chain but knows nothing of
// the accepted signers. The external process starts only once the signer has been accepted.
bool InstallerFile::Verify(const InstallerTrust& trust, std::string& error) {
    if (handle_ < 0) {
        error = "instalador não aberto";
        return false;
    }
    if (!HasAcceptedSigners(trust, error)) return false;
    const int fd = static_cast<int>(handle_);
    SignerFacts signer;
    if (!posix::ReadInstallerSigner(fd, signer, error)) return false;
    if (!SignerIsAccepted(signer, trust, error)) return false;
    // No CRL or timestamp server is fetched: verification stays offline.
    return RunChecker(fd, trust.testCaFile.empty() ? kSystemRoots : trust.testCaFile, error);
}

// Needs an open file but does not check the signature; that is left to Verify. On false, version
// is left untouched.
bool InstallerFile::ReadVersion(InstallerVersion& version) {
    if (handle_ < 0) return false;
    const int fd = static_cast<int>(handle_);
    PeVersionInfo info;
    const ReadAt read = [fd](std::uint64_t offset, void* out, std::size_t size) {
        return posix::ReadAtFd(fd, offset, out, size);
    };
    if (!ReadPeVersionInfo(read, info)) return false;
    for (int i = 0; i < 4; ++i) version.number[i] = info.version[i];
    version.text = info.VersionText();
    const auto keys = info.strings.find("SignerKeySha256");
    // An installer without this entry gives an empty string, not a failure.
    version.signerKeySha256 = keys == info.strings.end() ? std::string() : keys->second;
    return true;
}

// The Windows installer does not run here: the program is updated by the
// system's packages.
bool InstallersCanBeApplied() { return false; }

}  // namespace qb::platform
