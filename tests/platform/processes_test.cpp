/*
 * Checks the platform layer against the running system instead of fakes: a semaphore created by
 * hand, forked children that are listed, asked to end and killed, and a listener on an abstract
 * socket under another user id. The tests build the system state with raw calls and then ask the
 * wrappers what they see. Where a child must first have reached exec or listen, the parent polls
 * or reads a pipe, because fork returns long before that. Children leave through _exit, so a
 * failed exec never runs on into the test runner.
 */
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "app/test_support.h"
#include "platform/instance_channel.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/processes.h"

namespace qb::platform {
namespace {

TEST(NamedMutexExists, SeesASemaphoreOfThisUserOnlyWhileItExists) {
    // A name of this test's own, so the program's real one is never touched.
    const std::string name = "qb-test-mutex-" + std::to_string(getpid());
    // The system name carries the effective user id: qb-test-mutex-4711 under user 1000 becomes
    // /qb-test-mutex-4711.1000.
    const std::string systemName = NamedMutexSystemName(name);
    EXPECT_EQ(systemName, "/" + name + "." + std::to_string(geteuid()));
    EXPECT_FALSE(NamedMutexExists(name));
    // The bare name, as any other user could create it, stops nobody.
    sem_t* bare = sem_open(("/" + name).c_str(), O_CREAT | O_EXCL, 0666, 1);
    ASSERT_NE(bare, SEM_FAILED);
    EXPECT_FALSE(NamedMutexExists(name));
    sem_close(bare);
    // A named semaphore outlives its handles and its process, so closing is not enough and the
    // name has to be unlinked.
    sem_unlink(("/" + name).c_str());

    // O_EXCL makes a leftover of the same name fail the assertion below instead of passing for a
    // new semaphore.
    sem_t* sem = sem_open(systemName.c_str(), O_CREAT | O_EXCL, 0600, 1);
    ASSERT_NE(sem, SEM_FAILED);
    EXPECT_TRUE(NamedMutexExists(name));
    sem_close(sem);
    EXPECT_TRUE(NamedMutexExists(name)) << "closing our handle does not remove it";
    if (geteuid() == 0) {
        // Our name, planted by another user: it does not count.
        const std::string file = "/dev/shm/sem." + systemName.substr(1);
        // Linux keeps the semaphore /x as the file /dev/shm/sem.x, hence the dropped slash. Giving
        // that file away takes root, so other users skip this part.
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(NamedMutexExists(name));
    }
    sem_unlink(systemName.c_str());
    EXPECT_FALSE(NamedMutexExists(name));
}

TEST(Processes, SnapshotListsAChildThatTerminateEnds) {
    test::TempDir dir;
    // A copy in the temp directory has a path no other process runs from.
    const std::string exe = dir.file("QbSnapshotAlvo");
    std::filesystem::copy_file("/bin/sleep", exe);
    const pid_t child = fork();
    if (child == 0) {
        execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    bool listed = false;
    // Until exec succeeds the child still shows the test's own executable, so both pid and path
    // must match. 300 tries of 10 ms give it about 3 seconds.
    for (int i = 0; i < 300 && !listed; ++i) {
        const auto list = SnapshotProcesses();
        listed = std::any_of(list.begin(), list.end(),
                             [&](const ProcessEntry& p) { return p.pid == std::uint32_t(child) && p.exeName == exe; });
        if (!listed) usleep(10000);
    }
    EXPECT_TRUE(listed);

    const auto self = SnapshotProcesses();
    EXPECT_TRUE(std::any_of(self.begin(), self.end(), [](const ProcessEntry& p) {
        return p.pid == CurrentProcessId() && p.exeName == ExecutablePath();
    }));

    EXPECT_TRUE(TerminateProcessById(std::uint32_t(child)));
    int status = 0;
    // The killed child keeps its pid as a zombie until it is collected here; only then is the id
    // gone for the check below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Gone now; and the ids that would signal whole groups are refused.
    EXPECT_FALSE(TerminateProcessById(std::uint32_t(child)));
    EXPECT_FALSE(TerminateProcessById(0));
    // As a signed 32-bit pid this is -1, which kill() takes as every process the caller may
    // signal; 0 means the caller's own group.
    EXPECT_FALSE(TerminateProcessById(0xFFFFFFFFu));
}

// A child of ours that has ended but was not collected yet counts as ended;
// one that ignores the request to end is returned as still running.
TEST(Processes, AskedChildEndsAndWaitReturnsOnlyThoseStillRunning) {
    auto start = [](bool deaf) {
        const pid_t child = fork();
        if (child == 0) {
            // An ignored signal stays ignored across exec, so the sleep started next is deaf to
            // SIGTERM too.
            if (deaf) signal(SIGTERM, SIG_IGN);
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    };
    const pid_t listening = start(false), deaf = start(true);
    ASSERT_GT(listening, 0);
    ASSERT_GT(deaf, 0);
    // the deaf one must have its signal set up before it is asked
    const auto sleepExe = std::filesystem::canonical("/bin/sleep");
    for (int i = 0; i < 300; ++i) {
        std::error_code ec;
        // Once the link names sleep, exec has happened, and so has the signal() call before it.
        if (std::filesystem::read_symlink("/proc/" + std::to_string(deaf) + "/exe", ec) == sleepExe) break;
        usleep(10000);
    }

    EXPECT_TRUE(AskProcessToEnd(std::uint32_t(listening)));
    EXPECT_TRUE(AskProcessToEnd(std::uint32_t(deaf)));
    const auto left =
        WaitForProcessesToEnd({std::uint32_t(listening), std::uint32_t(deaf)}, std::chrono::milliseconds(300));
    EXPECT_EQ(left, std::vector<std::uint32_t>{std::uint32_t(deaf)});
    int status = 0;
    // WNOHANG returns 0 for a child that still runs, so this proves it had ended without waiting
    // for it.
    ASSERT_EQ(waitpid(listening, &status, WNOHANG), listening) << "reported ended while it ran";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    EXPECT_TRUE(TerminateProcessById(std::uint32_t(deaf)));
    EXPECT_TRUE(WaitForProcessesToEnd({std::uint32_t(deaf)}, std::chrono::seconds(30)).empty());
    ASSERT_EQ(waitpid(deaf, &status, 0), deaf);
    EXPECT_FALSE(AskProcessToEnd(std::uint32_t(deaf))) << "gone";
    EXPECT_FALSE(AskProcessToEnd(0));
}

// Anyone may bind any abstract name: a listener of another user under our
// copy's name gets nothing, even when it says it received the link.
TEST(InstanceChannel, ANameTakenByAnotherUserIsNotHandedAnything) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string name = "qb-test-squat-" + std::to_string(getpid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t squatter = fork();
    if (squatter == 0) {
        // Built before the ids change, since geteuid() would afterwards give the new user and so a
        // different name.
        const std::string ours = name + "." + std::to_string(geteuid());
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(1);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The zero byte left at the front of sun_path marks an abstract name. Such names have no
        // terminator, so the length given to bind must count exactly that byte and the name.
        std::memcpy(a.sun_path + 1, ours.data(), ours.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + ours.size())) !=
                0 ||
            listen(fd, 4) != 0)
            _exit(2);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        for (int c; (c = accept(fd, nullptr, nullptr)) >= 0; close(c)) {
            char buffer[64];
            // Reads until the peer stops sending, then claims success.
            while (read(c, buffer, sizeof buffer) > 0) {}
            if (write(c, "ok\n", 3) != 3) _exit(4);
        }
        _exit(0);
    }
    // With our write end closed, a child that exits early gives end of file here instead of a read
    // that blocks forever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other user could not listen";
    close(ready[0]);

    EXPECT_FALSE(HandToRunningInstance(name, "quembaBalanca:LXU="));
    // The child loops in accept and would not end by itself.
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
}

TEST(Processes, InstanceNameAndPaths) {
    EXPECT_EQ(InstanceExecutableName(), "QuembaBalanca");
    EXPECT_EQ(ExecutablePath(), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(PathDelimiter(), '/');
    EXPECT_EQ(CurrentProcessId(), std::uint32_t(getpid()));
}

}  // namespace
}  // namespace qb::platform
