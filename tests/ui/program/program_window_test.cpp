// The built program run as a process, headless (no notification area), with
// a scale simulator on a pseudo-terminal: it starts hidden, says once that it
// has no tray, keeps running and serves the weight on port 7473 through the
// window's activation and reading.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <thread>

#include "app/test_support.h"
#include "util/sim_client.h"

namespace qb::ui {
namespace {

using namespace std::chrono_literals;

// Reads the child's standard output until the ready marker or the time limit.
bool WaitForReady(int fd, std::chrono::seconds limit) {
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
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

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ProgramWindow, StartsHiddenWithoutATrayAndServesTheWeightThroughTheWindow) {
    testutil::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    test::TempDir folder;
    const std::string exe = folder.file("QuembaBalanca");
    std::filesystem::copy_file(QB_PROGRAM_PATH, exe);
    // update check just done (the C locale's date form), so the start goes
    // straight to the window
    char now[32];
    const std::time_t t = std::time(nullptr);
    std::strftime(now, sizeof now, "%d/%m/%Y %H:%M:%S", std::localtime(&t));
    test::WriteAll(folder.file("quembaBalanca.conf"),
                   std::string("[Config]\nGravaLogsExecucao=1\nDataUltimaAtualizacao=") + now + "\n[Balanca]\n"
                   "ModeloBalanca=Filizola\nPortaSerialBalanca=" + sim.Path() + "\nTimeOutBalanca=2\n");

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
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
    ASSERT_GT(pid, 0);
    const bool ready = WaitForReady(out[0], 30s);

    std::string body = "no reply";
    if (ready) {
        httplib::Client client("127.0.0.1", 7473);
        client.set_read_timeout(20, 0);
        if (auto reply = client.Get("/request-weight")) body = reply->body;
    }
    std::this_thread::sleep_for(200ms);
    int status = 0;
    const bool stillRunning = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);

    ASSERT_TRUE(ready);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(body, R"({"peso":"1.5"})");
    std::string log;
    for (const auto& f : std::filesystem::directory_iterator(folder.path() / "Logs")) log += test::ReadAll(f.path().string());
    EXPECT_EQ(Count(log, "Área de notificação indisponível"), 1u) << log;
    EXPECT_NE(log.find("QuembaBalanca TfrmPrincipal.Balanca1LePeso - Leitura OK! Peso: 1.500"), std::string::npos) << log;
    EXPECT_EQ(log.find("APP ERROR"), std::string::npos) << log;
}

}  // namespace
}  // namespace qb::ui
