// "QuembaBalanca --detectar PORTA" as a process, against the scale simulator:
// the settings file's lines on standard output and exit 0 for a scale found;
// exit 1 with a Portuguese line on standard error for a silent port; exit 3
// with the weights listed when the models that read the reply disagree. It
// runs before the single-instance step: another running "QuembaBalanca"
// survives it, and it writes no settings file and no log beside itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sim_client.h"
#include "test_support.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

class DetectCommand : public ::testing::Test {
protected:
    DetectCommand() {
        exe_ = folder_.file("QuembaBalanca");
        std::filesystem::copy_file(QB_PROGRAM_PATH, exe_);
    }

    Outcome Detect(const std::string& porta) {
        const std::string outFile = folder_.file("out.txt"), errFile = folder_.file("err.txt");
        const pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QT_QPA_PLATFORM");
            dup2(open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            execl(exe_.c_str(), exe_.c_str(), "--detectar", porta.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = test::ReadAll(outFile);
        r.err = test::ReadAll(errFile);
        return r;
    }

    // Nothing but the program and the captured output in its folder.
    void ExpectNothingWrittenBeside() {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "QuembaBalanca" || name == "out.txt" || name == "err.txt") << name;
        }
    }

    test::TempDir folder_;
    std::string exe_;
};

TEST_F(DetectCommand, AScaleFoundPrintsTheSettingsLinesAndLeavesOtherCopiesRunning) {
    // another copy of the program running (by name): a sleeper called so
    test::TempDir other;
    const std::string decoy = other.file("QuembaBalanca");
    std::filesystem::copy_file("/bin/sleep", decoy);
    const pid_t running = fork();
    if (running == 0) {
        execl(decoy.c_str(), decoy.c_str(), "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(running, 0);

    qb::test::ScaleSimulator sim("Magellan", {"--weight", "3.25", "--line", "4800,8,N,1"});
    const Outcome r = Detect(sim.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "ModeloBalanca=Magellan\nBaudRateBalanca=4800\nDataBitsBalanca=8\nParityBalanca=none\n"
              "StopBitsBalanca=s1\nHandShakeBalanca=Nenhum\nPortaSerialBalanca=" +
                  sim.Path() + "\n");
    EXPECT_NE(r.err.find("Balança encontrada na porta " + sim.Path() + ": Magellan a 4800/8N1, peso lido 3.250"),
              std::string::npos)
        << r.err;

    int status = 0;
    EXPECT_EQ(waitpid(running, &status, WNOHANG), 0) << "the other copy was ended";
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    ExpectNothingWrittenBeside();
}

TEST_F(DetectCommand, ReadingsThatDisagreeAreListedForTheTechnician) {
    // Toledo's driver reads this frame as 0.15, Toledo 2090's as 1.5
    qb::test::ScaleSimulator sim("Toledo2090", {"--weight", "1.5"});
    const Outcome r = Detect(sim.Path());
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.out.find("BaudRateBalanca=9600\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("leem a mesma resposta com pesos diferentes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  1.500 kg: Toledo2090"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  0.150 kg: Toledo"), std::string::npos) << r.err;
}

TEST_F(DetectCommand, ASilentPortExitsOneWithAPortugueseLine) {
    qb::test::ScaleSimulator sim("Filizola");
    sim.Set("silent");
    const Outcome r = Detect(sim.Path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Nenhuma balança encontrada na porta " + sim.Path() + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  19200/8N1: [ENQ] (nada)"), std::string::npos) << r.err;
    ExpectNothingWrittenBeside();
}

TEST_F(DetectCommand, AMissingPortNameExitsTwo) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(open("/dev/null", O_WRONLY), 2);
        execl(exe_.c_str(), exe_.c_str(), "--detectar", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace qb
