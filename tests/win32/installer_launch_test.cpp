// Starting the downloaded installer through the shell: the file name and its
// one parameter reach the new process intact.
#include <gtest/gtest.h>

#include "platform/installers.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

// The start through the held file, as the update step makes it.
bool StartInstaller(const std::string& path, const std::string& parameter) {
    platform::InstallerFile file;
    std::string error;
    return file.Open(path, error) && file.Start(parameter);
}

TEST(InstallerLaunch, StartsTheFileWithItsOneParameterIntact) {
    const std::string parameters[] = {"/silent", "/silent \"C:\\Arquivos de Programas\\\" sim"};
    for (const std::string& parameter : parameters) {
        SCOPED_TRACE(parameter);
        ScratchDir dir(L"qb_instalação");
        const std::wstring installer = dir.path() + L"QuembaBalanca_Setup.exe";
        ASSERT_TRUE(CopyFileW((ExeDir() + L"QuembaBalanca.exe").c_str(), installer.c_str(), FALSE));
        ASSERT_TRUE(StartInstaller(U8(installer), parameter));
        const std::wstring record = dir.path() + L"args.txt";
        for (int i = 0; i < 400 && !FileExists(record); ++i) Sleep(25);
        ASSERT_TRUE(FileExists(record)) << "the installer did not run";
        // One argument a line: the parameter must arrive as one argument.
        EXPECT_EQ(ReadBytes(record), parameter + "\n");
        Sleep(100);  // let the process end before its folder goes
    }
    EXPECT_FALSE(StartInstaller("C:\\no\\such\\installer.exe", "/silent"));
}

}  // namespace
}  // namespace qb::test
