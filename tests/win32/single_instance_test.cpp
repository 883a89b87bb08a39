// The single-instance rules on real Win32 objects: the named mutex created by
// another process and KillTask ending other copies of QuembaBalanca.exe. The
// channel by which a later start hands its link to the running copy is tested
// on both systems (tests/platform/instance_channel_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/named_mutex.h"
#include "platform/processes.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

constexpr const char* kMutexName = "Quemba - Balanca";

// Starts qb_mutex_holder with an object of the given kind and waits until it
// holds it.
void StartHolder(Child& holder, const std::wstring& kind, const std::string& objectName = kMutexName) {
    const std::wstring readyName = L"qb-test-ready-" + std::to_wstring(GetCurrentProcessId());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(holder.Start(ExeDir() + L"qb_mutex_holder.exe", kind + L" \"" + W(objectName) + L"\" " + readyName));
    const DWORD waited = WaitForSingleObject(ready, 20000);
    CloseHandle(ready);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "holder exit code " << holder.ExitCode();
}

TEST(NamedMutex, OnlyAMutexHeldByAnotherProcessWithFullAccessCounts) {
    struct Case {
        const wchar_t* kind;
        bool exists;
    };
    const Case cases[] = {
        {L"mutex", true},
        // Same name, other object type: OpenMutexW fails, so no instance is running.
        {L"event", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.kind));
        ASSERT_FALSE(platform::NamedMutexExists(kMutexName)) << "left over from an earlier run";
        {
            Child holder;
            StartHolder(holder, c.kind);
            EXPECT_EQ(platform::NamedMutexExists(kMutexName), c.exists);
        }
        // The holder is gone: the system destroyed the object with its last handle.
        EXPECT_FALSE(platform::NamedMutexExists(kMutexName));
    }
}

// Windows refuses MUTEX_ALL_ACCESS on a mutex whose DACL grants only
// SYNCHRONIZE; Wine does not check object DACLs, so there the open succeeds.
TEST(NamedMutex, MutexWithoutFullAccessCountsAsAbsent) {
    Child holder;
    StartHolder(holder, L"mutex-restricted");
    HANDLE probe = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, W(kMutexName).c_str());
    const bool systemGrantsFullAccess = probe != nullptr;
    if (probe != nullptr) CloseHandle(probe);
    if (systemGrantsFullAccess) GTEST_SKIP() << "this system does not enforce the mutex's DACL (Wine)";
    EXPECT_FALSE(platform::NamedMutexExists(kMutexName));
}

TEST(KillTask, SecondCopyEndsOlderCopiesByNameFromAnyFolderAndSparesItself) {
    ScratchDir otherFolder(L"qb_other");
    const std::wstring builtCopy = ExeDir() + L"QuembaBalanca.exe";
    const std::wstring movedCopy = otherFolder.path() + L"QuembaBalanca.exe";
    ASSERT_TRUE(CopyFileW(builtCopy.c_str(), movedCopy.c_str(), FALSE));
    Child bystander;  // a different executable name is never touched
    StartHolder(bystander, L"event", "qb-bystander");

    Child older;
    Child olderElsewhere;
    Child listening;  // watches its end event, as the program does
    ASSERT_TRUE(older.Start(builtCopy, L"wait"));
    ASSERT_TRUE(olderElsewhere.Start(movedCopy, L"wait"));
    ASSERT_TRUE(listening.Start(movedCopy, L"watch"));
    // All must be in the process list, and the listening one watching, before
    // the newer copy looks for them.
    for (int i = 0; i < 200; ++i) {
        int seen = 0;
        for (const auto& p : platform::SnapshotProcesses()) {
            if (p.pid == older.Pid() || p.pid == olderElsewhere.Pid()) ++seen;
        }
        HANDLE watching =
            OpenEventW(SYNCHRONIZE, FALSE, (L"Local\\QuembaBalanca.Fim." + std::to_wstring(listening.Pid())).c_str());
        if (watching != nullptr) {
            CloseHandle(watching);
            ++seen;
        }
        if (seen == 3) break;
        Sleep(50);
    }

    Child newer;
    ASSERT_TRUE(newer.Start(builtCopy, L"kill-others"));
    ASSERT_TRUE(newer.WaitExit(20000));
    EXPECT_EQ(newer.ExitCode(), 7u) << "the newer copy must survive its own KillTask";
    ASSERT_TRUE(older.WaitExit(10000));
    ASSERT_TRUE(olderElsewhere.WaitExit(10000));
    EXPECT_EQ(older.ExitCode(), 0u) << "terminated with exit code 0, not run to its end (3)";
    EXPECT_EQ(olderElsewhere.ExitCode(), 0u);
    ASSERT_TRUE(listening.WaitExit(10000));
    EXPECT_EQ(listening.ExitCode(), 5u) << "a copy that watches its end event is asked, not terminated";
    EXPECT_FALSE(bystander.WaitExit(0)) << "the helper with another name must still run";
}

TEST(ProcessList, ListsThisProcessByItsExecutableName) {
    bool found = false;
    for (const auto& p : platform::SnapshotProcesses()) {
        if (p.pid == platform::CurrentProcessId()) {
            found = true;
            EXPECT_EQ(p.exeName, "qb_win32_system_tests.exe");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(platform::InstanceExecutableName(), "QuembaBalanca.exe");
}

}  // namespace
}  // namespace qb::test
