// KillTask against real processes: copies of "sleep" under names of our own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/startup_steps.h"
#include "test_support.h"

namespace qb {
namespace {

class Sleeper {
public:
    explicit Sleeper(const std::string& exe) {
        pid_ = fork();
        if (pid_ == 0) {
            execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Sleeper() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::uint32_t pid() const { return std::uint32_t(pid_); }
    // Waits for the process to end and tells whether SIGKILL ended it.
    bool KilledWithin(int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            }
            usleep(10000);
        }
        return false;
    }
    bool Running() {
        int status = 0;
        return waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::string CopyOfSleep(const test::TempDir& dir, const std::string& sub, const std::string& name) {
    std::filesystem::create_directories(dir.path() / sub);
    const auto target = dir.path() / sub / name;
    std::filesystem::copy_file("/bin/sleep", target);
    return target.string();
}

// Waits until the child has replaced itself with the copy, so /proc names it.
void WaitForExec(std::uint32_t pid, const std::string& exe) {
    for (int i = 0; i < 300; ++i) {
        std::error_code ec;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string() == exe) return;
        usleep(10000);
    }
    FAIL() << "process " << pid << " never ran " << exe;
}

TEST(KillTask, EndsEveryCopyButTheGivenOneAndLeavesOthers) {
    test::TempDir dir;
    const std::string here = CopyOfSleep(dir, "a", "QbAlvoKill");
    const std::string elsewhere = CopyOfSleep(dir, "b", "QbAlvoKill");
    const std::string other = CopyOfSleep(dir, "c", "QbOutroKill");
    Sleeper spared(here), first(here), fromOtherFolder(elsewhere), unrelated(other);
    for (auto* s : {&spared, &first, &fromOtherFolder}) WaitForExec(s->pid(), s == &fromOtherFolder ? elsewhere : here);
    WaitForExec(unrelated.pid(), other);

    // Names compare with a-z as capitals; the given process id is spared.
    EXPECT_NE(KillTask("QBALVOKILL", spared.pid()), 0);
    EXPECT_TRUE(first.KilledWithin(5000));
    EXPECT_TRUE(fromOtherFolder.KilledWithin(5000));
    EXPECT_TRUE(spared.Running());
    EXPECT_TRUE(unrelated.Running());

    EXPECT_EQ(KillTask("QbNinguemKill", 0), 0);
}

}  // namespace
}  // namespace qb
