// Whole-file replacement and appends on Windows, where a file another
// program holds open cannot be renamed over until it lets go.
#include <gtest/gtest.h>

#include <thread>

#include "platform/files.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

// Counts what a folder holds, files and subfolders alike. The pattern is the folder name with "*"
// put straight after it, so the name must already end with a backslash. A folder that cannot be
// searched gives 0, which still fails the tests that expect exactly 1.
size_t Entries(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
    size_t n = 0;
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = data.cFileName;
        // The search also reports the folder itself and its parent; counted, they would turn one
        // file into 3.
        if (name != L"." && name != L"..") ++n;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return n;
}

TEST(DurableWrite, ReplaceAndAppendLeaveOnlyTheTarget) {
    ScratchDir dir(L"qb_durável");
    const std::wstring file = dir.path() + L"quembaBalanca.conf";
    std::string error;
    ASSERT_TRUE(platform::ReplaceFileDurably(U8(file), "[Config]\r\nIdStore=1\r\n", error)) << error;
    ASSERT_TRUE(platform::ReplaceFileDurably(U8(file), "[Config]\r\nIdStore=2\r\n", error)) << error;
    ASSERT_TRUE(platform::AppendToFile(U8(file), "X=3\r\n", true, error)) << error;
    // The append must build on the second replacement, so IdStore=2 is followed by X=3 and nothing
    // of IdStore=1 remains.
    EXPECT_EQ(ReadBytes(file), "[Config]\r\nIdStore=2\r\nX=3\r\n");
    EXPECT_EQ(Entries(dir.path()), 1u) << "a temporary file was left behind";
}

TEST(DurableWrite, ReplaceWaitsOutABriefLockByAnotherProgram) {
    ScratchDir dir(L"qb_durable");
    const std::wstring file = dir.path() + L"quembaBalanca.conf";
    WriteBytes(file, "old");
    // A scanner-like reader that does not allow the file to be replaced.
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The lock goes after about 150 ms, while the main thread is inside the replace, so a replace
    // that gave up at its first refusal would fail here.
    std::thread release([reader] {
        Sleep(150);
        CloseHandle(reader);
    });
    std::string error;
    const bool replaced = platform::ReplaceFileDurably(U8(file), "new", error);
    // A thread still joinable when destroyed ends the process, so the join comes before the
    // checks. It also means the reader's handle is closed by the time the file is read.
    release.join();
    EXPECT_TRUE(replaced) << error;
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(DurableWrite, ReplaceFailsWithATextAndKeepsTheTarget) {
    ScratchDir dir(L"qb_durable");
    const std::wstring file = dir.path() + L"quembaBalanca.conf";
    WriteBytes(file, "old");
    HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::string error;
    EXPECT_FALSE(platform::ReplaceFileDurably(U8(file), "new", error));
    // Released only after the call has returned, so the lock outlasts every attempt and waiting
    // cannot help.
    CloseHandle(holder);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(file), "old");
    EXPECT_EQ(Entries(dir.path()), 1u) << "the temporary file must go when the replace fails";

    // Emptied so that the next check cannot pass on the text of the failure above.
    error.clear();
    EXPECT_FALSE(platform::ReplaceFileDurably(U8(dir.path() + L"no folder\\x.conf"), "x", error));
    EXPECT_FALSE(error.empty());
}

TEST(DurableWrite, AReadOnlyFileIsNotReplacedAndStaleTemporaryFilesGo) {
    ScratchDir dir(L"qb_somente_leitura");
    const std::wstring file = dir.path() + L"quembaBalanca.conf";
    WriteBytes(file, "[Config]\r\nIdStore=1\r\n");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string error;
    EXPECT_FALSE(platform::ReplaceFileDurably(U8(file), "[Config]\r\nIdStore=2\r\n", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(file), "[Config]\r\nIdStore=1\r\n");
    // Windows refuses to delete a read-only file, so the attribute is taken off before the folder
    // is cleaned up.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

    // What a killed write leaves: the target's name, the process id, the attempt.
    WriteBytes(file + L".4242.0.tmp", "[Conf");
    // Shares the target's name and the .tmp ending but has a word where the two numbers stand, so
    // it must be neither removed nor counted: the result is 1, not 2.
    WriteBytes(file + L".backup.tmp", "a copy someone made");
    EXPECT_EQ(platform::RemoveStaleReplacements(U8(file)), 1);
    EXPECT_FALSE(FileExists(file + L".4242.0.tmp"));
    EXPECT_TRUE(FileExists(file + L".backup.tmp"));
    EXPECT_TRUE(FileExists(file));
}

}  // namespace
}  // namespace qb::test
