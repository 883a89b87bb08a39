// KillTask against real processes: copies of "sleep" under names of our own,
// one of them deaf to the request to end.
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
    explicit Sleeper(const std::string& exe, bool deaf = false) {
        pid_ = fork();
        if (pid_ == 0) {
            if (deaf) signal(SIGTERM, SIG_IGN);  // kept across exec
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
    // The signal that ended the process; 0 when it still runs or ended otherwise.
    int EndedBy() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return 0;
        reaped_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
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

TEST(KillTask, AsksEveryCopyButTheGivenOneToEndAndKillsOnlyThoseStillRunningAfterTheEndTime) {
    test::TempDir dir;
    const std::string here = CopyOfSleep(dir, "a", "QbAlvoKill");
    const std::string elsewhere = CopyOfSleep(dir, "b", "QbAlvoKill");
    const std::string other = CopyOfSleep(dir, "c", "QbOutroKill");
    Sleeper spared(here), first(here), fromOtherFolder(elsewhere), unrelated(other), deaf(here, true);
    for (auto* s : {&spared, &first, &deaf}) WaitForExec(s->pid(), here);
    WaitForExec(fromOtherFolder.pid(), elsewhere);
    WaitForExec(unrelated.pid(), other);

    // Names compare with a-z as capitals; the given process id is spared.
    // KillTask returns once every copy has ended.
    EXPECT_NE(KillTask("QBALVOKILL", spared.pid(), std::chrono::milliseconds(300)), 0);
    EXPECT_EQ(first.EndedBy(), SIGTERM);
    EXPECT_EQ(fromOtherFolder.EndedBy(), SIGTERM);
    EXPECT_EQ(deaf.EndedBy(), SIGKILL) << "the copy that did not end was not terminated";
    EXPECT_TRUE(spared.Running());
    EXPECT_TRUE(unrelated.Running());

    EXPECT_EQ(KillTask("QbNinguemKill", 0), 0);
}

}  // namespace
}  // namespace qb
