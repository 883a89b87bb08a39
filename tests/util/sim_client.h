#pragma once
// Starts the scale simulator as a child process and talks to it through its
// standard input and output (POSIX only).
//
//   qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
//   balanca.SetPorta(sim.Path());
//   sim.Set("unstable 2");          // throws unless the simulator says "ok"
//   EXPECT_EQ(sim.Count(), 3);      // requests received
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qb::test {

// The simulator built with this tree (QB_SCALE_SIMULATOR in the environment
// overrides it).
inline std::string ScaleSimulatorPath() {
    if (const char* env = std::getenv("QB_SCALE_SIMULATOR")) return env;
#ifdef QB_SCALE_SIMULATOR_PATH
    return QB_SCALE_SIMULATOR_PATH;
#else
    return "scale_simulator";
#endif
}

class ScaleSimulator {
public:
    explicit ScaleSimulator(const std::string& model, const std::vector<std::string>& extraArgs = {}) {
        // a simulator that died must fail the test, not kill the test process
        signal(SIGPIPE, SIG_IGN);
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
        const std::string exe = ScaleSimulatorPath();
        std::vector<std::string> args = {exe, "--model", model};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        fcntl(in_, F_SETFD, FD_CLOEXEC);
        fcntl(out_, F_SETFD, FD_CLOEXEC);
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + exe);
        }
        path_ = ReadLine();
        if (path_.rfind("/dev/", 0) != 0) throw std::runtime_error("simulator did not start: " + path_);
    }

    ~ScaleSimulator() {
        if (in_ >= 0) close(in_);  // end of input ends the simulator
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (out_ >= 0) close(out_);
    }

    ScaleSimulator(const ScaleSimulator&) = delete;
    ScaleSimulator& operator=(const ScaleSimulator&) = delete;

    // The pseudo-terminal to open as the serial port.
    const std::string& Path() const { return path_; }

    // One command; the simulator's answer line.
    std::string Command(const std::string& line) {
        const std::string text = line + "\n";
        if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("simulator input closed");
        return ReadLine();
    }

    // A command that must be accepted.
    void Set(const std::string& line) {
        const std::string answer = Command(line);
        if (answer != "ok") throw std::runtime_error("simulator refused '" + line + "': " + answer);
    }

    // Requests received since the start or the last "reset".
    long long Count() {
        const std::string answer = Command("count");
        if (answer.rfind("count ", 0) != 0) throw std::runtime_error("unexpected answer: " + answer);
        return std::stoll(answer.substr(6));
    }

private:
    std::string ReadLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw std::runtime_error("simulator did not answer");
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char c;
            const ssize_t n = read(out_, &c, 1);
            if (n <= 0) throw std::runtime_error("simulator ended");
            if (c == '\n') return line;
            line += c;
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string path_;
};

}  // namespace qb::test
