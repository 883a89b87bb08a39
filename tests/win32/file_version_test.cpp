// TUtil::GetFileVersion on real version resources, and the executable's own
// folder, through paths with non-ASCII letters.
#include <gtest/gtest.h>

#include "app/util.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

// One loop covers files with a version, files without one and paths that lead to no file. The last
// two groups must give the same empty text, so a caller cannot tell them apart by the result.
TEST(FileVersion, ReadsTheVersionResourceAndGivesEmptyTextWithoutOne) {
    ScratchDir dir(L"qb_versão");
    const std::wstring withResource = ExeDir() + L"QuembaBalanca.exe";
    const std::wstring copied = dir.path() + L"Balança.exe";
    ASSERT_TRUE(CopyFileW(withResource.c_str(), copied.c_str(), FALSE));
    const std::wstring textFile = dir.path() + L"leia-me.txt";
    WriteBytes(textFile, "not an executable\r\n");
    // Four times MAX_PATH, 1,040 characters, so that a deep build folder does not cut the test
    // program's own path.
    wchar_t self[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));

    struct Case {
        std::wstring path;
        std::string expected;
    };
    const Case cases[] = {
        {withResource, QB_EXPECTED_VERSION},
        {copied, QB_EXPECTED_VERSION},  // non-ASCII folder and file name
        {self, ""},                     // an executable without a version resource
        {textFile, ""},
        {dir.path() + L"missing.exe", ""},
        {L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.path));
        EXPECT_EQ(TUtil::GetFileVersion(U8(c.path)), c.expected);
    }
}

// The folder asked for is that of the running executable, so the question is put to a copy started
// inside the non-ASCII folder, which answers through a file.
TEST(FileVersion, ExecutableFolderEndsWithABackslashAndKeepsNonAsciiLetters) {
    ScratchDir dir(L"qb_balança");
    const std::wstring exe = dir.path() + L"QuembaBalanca.exe";
    ASSERT_TRUE(CopyFileW((ExeDir() + L"QuembaBalanca.exe").c_str(), exe.c_str(), FALSE));
    const std::wstring out = dir.path() + L"dir.txt";
    Child child;
    ASSERT_TRUE(child.Start(exe, L"print-dir \"" + out + L"\""));
    // The answer is complete and the exit code final only once the child has ended, so the wait
    // comes before both checks.
    ASSERT_TRUE(child.WaitExit(20000));
    ASSERT_EQ(child.ExitCode(), 0u);
    EXPECT_EQ(ReadBytes(out), dir.utf8());
}

}  // namespace
}  // namespace qb::test
