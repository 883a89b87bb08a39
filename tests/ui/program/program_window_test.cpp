// The built program run as a process, headless (no notification area), with
// a scale simulator on a pseudo-terminal: it starts, says once that it has no
// tray, keeps running and serves the weight on port 7473 through the window's
// activation and reading; the system's request to end it (SIGTERM, SIGINT)
// ends it the orderly way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "app/test_support.h"
#include "raw_http.h"
#include "util/sim_client.h"

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 7473;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string GetWeight() {
    const auto reply = qb::test::Request(kPort, "GET", "/request-weight");
    return reply.received ? reply.body : "no reply: " + reply.error;
}

// A copy of the program in a folder of its own, configured for the simulated
// scale, started headless with the C regional forms.
class RunningProgram {
public:
    RunningProgram(const std::string& scalePort, int timeOutSeconds) {
        const std::string exe = folder_.file("QuembaBalanca");
        std::filesystem::copy_file(QB_PROGRAM_PATH, exe);
        // update check just done (the C locale's date form), so the start
        // goes straight to the window
        char now[32];
        const std::time_t t = std::time(nullptr);
        std::strftime(now, sizeof now, "%d/%m/%Y %H:%M:%S", std::localtime(&t));
        test::WriteAll(folder_.file("quembaBalanca.conf"),
                       std::string("[Config]\nGravaLogsExecucao=1\nDataUltimaAtualizacao=") + now +
                           "\n[Balanca]\nModeloBalanca=Filizola\nPortaSerialBalanca=" + scalePort +
                           "\nTimeOutBalanca=" + std::to_string(timeOutSeconds) + "\n");
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("LC_ALL", "C", 1);
            setenv("QB_READY_MARKER", "1", 1);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~RunningProgram() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // Reads the standard output until the ready marker or the time limit.
    bool WaitForReady(std::chrono::seconds limit) {
        std::string seen;
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            char buffer[256];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n > 0) {
                seen.append(buffer, static_cast<size_t>(n));
                if (seen.find("QB-READY\n") != std::string::npos) return true;
            } else if (n == 0) {
                return false;  // the program ended
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return false;
    }

    // The wait status once the program ended within the limit.
    std::optional<int> WaitExit(Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (!status_ && Clock::now() < end) {
            int s = 0;
            if (waitpid(pid_, &s, WNOHANG) == pid_)
                status_ = s;
            else
                std::this_thread::sleep_for(10ms);
        }
        return status_;
    }

    void Signal(int sig) const { kill(pid_, sig); }

    std::string Log() const {
        std::string log;
        for (const auto& f : std::filesystem::directory_iterator(folder_.path() / "Logs"))
            log += test::ReadAll(f.path().string());
        return log;
    }

private:
    test::TempDir folder_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::optional<int> status_;
};

TEST(ProgramWindow, StartsWithoutATrayAndServesTheWeightThroughTheWindow) {
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    RunningProgram program(sim.Path(), 2);
    ASSERT_TRUE(program.WaitForReady(30s));

    EXPECT_EQ(GetWeight(), R"({"peso":"1.5"})");
    EXPECT_FALSE(program.WaitExit(200ms).has_value());  // still running

    const std::string log = program.Log();
    EXPECT_EQ(Count(log, "Área de notificação indisponível"), 1u) << log;
    EXPECT_NE(log.find("QuembaBalanca TfrmPrincipal.Balanca1LePeso - Leitura OK! Peso: 1.500"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("APP ERROR"), std::string::npos) << log;
}

// The system asks the program to end while a request waits for a slow scale:
// the request is answered, the program ends with code 0 within the time-out
// + 2 s, and the port is free again.
TEST(ProgramWindow, EndSignalsEndTheProgramTheOrderlyWayWithARequestInFlight) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
        constexpr int kTimeOut = 2;
        RunningProgram program(sim.Path(), kTimeOut);
        ASSERT_TRUE(program.WaitForReady(30s));
        sim.Set("delay 1500");

        auto reply = std::async(std::launch::async, GetWeight);
        const auto inReading = Clock::now() + 10s;
        while (sim.Count() < 1 && Clock::now() < inReading) std::this_thread::sleep_for(10ms);
        // three more wait behind it: each must get an answer, not a closed connection
        std::vector<std::future<std::string>> queued;
        for (int i = 0; i < 3; ++i) queued.push_back(std::async(std::launch::async, GetWeight));
        std::this_thread::sleep_for(300ms);  // they reach the queue
        const auto asked = Clock::now();
        program.Signal(sig);

        const auto status = program.WaitExit(std::chrono::seconds(kTimeOut + 2));
        const auto took = Clock::now() - asked;
        ASSERT_TRUE(status.has_value()) << "still running after the time-out + 2 s";
        EXPECT_LT(took, std::chrono::seconds(kTimeOut + 2));
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(reply.get(), R"({"peso":"1.5"})");
        for (auto& q : queued) {
            ASSERT_EQ(q.wait_for(5s), std::future_status::ready);
            EXPECT_EQ(q.get(), R"({"peso":"-9"})");
        }
        EXPECT_EQ(sim.Count(), 1) << "no queued request reached the scale";

        const std::string log = program.Log();
        EXPECT_EQ(Count(log, "Pedido de encerramento do sistema recebido"), 1u) << log;
        EXPECT_EQ(log.find("APP ERROR"), std::string::npos) << log;
        // the endpoint let go of its port
        EXPECT_FALSE(qb::test::Request(kPort, "GET", "/request-weight").received);
    }
}

}  // namespace
}  // namespace qb::ui
