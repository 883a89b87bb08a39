#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "test_support.h"

namespace qb::test {
namespace {

TEST(InstallerSignature, OnlyIntactInstallersOfATrustedPublisherPass) {
    const TestPki& pki = TestPki::Get();
    struct Case {
        std::string file, ca;
        bool ok;
        const char* why;
    };
    const Case cases[] = {
        {pki.signedInstaller, pki.caFile, true, ""},
        {pki.signedInstaller, "", false, ""},  // the test CA is not among the system's roots
        {pki.unsignedInstaller, pki.caFile, false, "No signature found"},
        {pki.tamperedInstaller, pki.caFile, false, ""},
        {pki.rogueInstaller, pki.caFile, false, ""},
        {pki.dir + "absent.exe", pki.caFile, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " / " + c.ca);
        std::string error;
        EXPECT_EQ(platform::VerifyInstallerSignature(c.file, c.ca, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
        if (*c.why != '\0') {
            EXPECT_EQ(error, c.why);
        }
    }
}

TEST(InstallerSignature, FileNameIsNeverSeenByAShell) {
    // A name full of shell syntax is just a file name: no command runs.
    TempDir dir;
    const std::string marker = "qb_shell_marker";
    const std::string name = dir.Path() + "x$(touch " + marker + ");touch " + marker + ";.exe";
    std::filesystem::copy_file(TestPki::Get().signedInstaller, name);
    std::string error;
    EXPECT_TRUE(platform::VerifyInstallerSignature(name, TestPki::Get().caFile, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(StartDetached, StartsTheFileWithItsParameterAndDoesNotWait) {
    TempDir dir;
    const std::string out = dir.Path() + "args.txt";
    const std::string go = dir.Path() + "go";
    const std::string script = dir.Path() + "setup";
    // The script waits for the test's go-ahead, so a launcher that waited
    // for it would never return. Written without the execute bit, as a
    // download is.
    std::ofstream(script) << "#!/bin/sh\nn=0\nwhile [ ! -e '" << go << "' ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done\n"
                          << "printf '%s|%s' \"$#\" \"$1\" > '" << out << ".tmp'\nmv '" << out << ".tmp' '" << out << "'\n";
    ASSERT_TRUE(platform::StartDetached(script, "/silent"));
    EXPECT_FALSE(std::filesystem::exists(out));
    std::ofstream(go) << "";
    std::string got;
    for (int i = 0; i < 200 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(out);
        std::getline(in, got);
    }
    EXPECT_EQ(got, "1|/silent");
}

TEST(StartDetached, ReportsWhatCannotStart) {
    TempDir dir;
    EXPECT_FALSE(platform::StartDetached(dir.Path() + "absent", "/silent"));
    const std::string notAProgram = dir.Path() + "data.exe";
    std::ofstream(notAProgram) << "plain text, no program";
    EXPECT_FALSE(platform::StartDetached(notAProgram, "/silent"));
}

}  // namespace
}  // namespace qb::test
