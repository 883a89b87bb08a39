#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/installers.h"
#include "test_support.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

platform::InstallerTrust Trust(std::vector<std::string> fingerprints, std::string ca = TestPki::Get().caFile) {
    return {std::move(fingerprints), std::move(ca)};
}
platform::InstallerTrust KeyTrust(std::vector<std::string> keys) {
    return {{}, TestPki::Get().caFile, std::move(keys)};
}

// The check through the held file, as the update step makes it.
bool VerifyInstaller(const std::string& path, const platform::InstallerTrust& trust, std::string& error) {
    platform::InstallerFile file;
    return file.Open(path, error) && file.Verify(trust, error);
}
// The start through the held file, as the update step makes it.
bool StartInstaller(const std::string& path, const std::string& parameter) {
    platform::InstallerFile file;
    std::string error;
    return file.Open(path, error) && file.Start(parameter);
}

std::string WaitForFile(const std::string& path) {
    std::string got;
    for (int i = 0; i < 200 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        got = s.str();
    }
    return got;
}

TEST(InstallerSignature, OnlyIntactInstallersOfAListedPublisherPass) {
    const TestPki& pki = TestPki::Get();
    // Fingerprints in every accepted spelling: openssl's "AB:CD:...", plain
    // lower case, with blanks.
    const std::string listed = pki.signerSha256;
    std::string plain = platform::NormalizeSha256(listed);
    struct Case {
        const char* what;
        std::string file;
        platform::InstallerTrust trust;
        bool ok;
        const char* why;  // start of the reason, "" when any
    };
    const Case cases[] = {
        {"listed signer", pki.signedInstaller, Trust({listed}), true, ""},
        {"listed, plain lower-case hex", pki.signedInstaller, Trust({"0000", plain}), true, ""},
        {"empty list accepts nothing", pki.signedInstaller, Trust({}), false, "nenhum assinante autorizado"},
        // The key pin outlives a renewal of the certificate; the certificate
        // pin of files deployed earlier does not, and still works until then.
        {"listed key", pki.signedInstaller, KeyTrust({pki.signerKeySha256}), true, ""},
        {"listed key, renewed certificate", pki.renewedInstaller, KeyTrust({pki.signerKeySha256}), true, ""},
        {"listed certificate, renewed certificate", pki.renewedInstaller, Trust({listed}), false,
         "assinante não autorizado"},
        {"another publisher's key", pki.otherSignerInstaller, KeyTrust({pki.signerKeySha256}), false,
         "assinante não autorizado"},
        {"listed but expired", pki.expiredInstaller, KeyTrust({pki.expiredSignerKeySha256}), false,
         "certificado do assinante vencido"},
        {"bytes padded into the certificate table", pki.paddedInstaller, Trust({listed}), false,
         "tabela de certificados com bytes além da assinatura"},
        {"same CA, another publisher", pki.otherSignerInstaller, Trust({listed}), false, "assinante não autorizado"},
        {"listed but no code-signing use", pki.noCodeSigningInstaller, Trust({pki.noCodeSigningSha256}), false,
         "o certificado do assinante não é de assinatura de código"},
        {"altered after signing", pki.tamperedInstaller, Trust({listed}), false, ""},
        {"unsigned", pki.unsignedInstaller, Trust({listed}), false, "No signature found"},
        // Listing a signer does not make its CA trusted.
        {"listed signer of an untrusted CA", pki.rogueInstaller, Trust({pki.rogueSignerSha256}), false, ""},
        {"test CA unknown to the system roots", pki.signedInstaller, Trust({listed}, ""), false, ""},
        {"absent file", pki.dir + "absent.exe", Trust({listed}), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(VerifyInstaller(c.file, c.trust, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.rfind(c.why, 0), 0u) << error;
        }
    }
}

// Bytes inside the certificate entry after the signature, with the entry's
// length raised to cover them, are outside the signed digest too.
TEST(InstallerSignature, BytesPaddedInsideTheCertificateEntryAreRefused) {
    TempDir dir;
    const std::pair<const char*, std::string> paddings[] = {
        {"4 KiB of zeros", std::string(4096, '\0')},
        {"1,000 bytes of text", std::string(1000, 'T')},
    };
    for (const auto& [what, extra] : paddings) {
        SCOPED_TRACE(what);
        const std::string file = dir.Path() + "padded.exe";
        WritePaddedInsideCertificateEntry(TestPki::Get().signedInstaller, extra, file);
        std::string error;
        EXPECT_FALSE(VerifyInstaller(file, Trust({TestPki::Get().signerSha256}), error));
        EXPECT_EQ(error.rfind("tabela de certificados com bytes além da assinatura", 0), 0u) << error;
    }
}

TEST(InstallerSignature, FileNameIsNeverSeenByAShell) {
    // A name full of shell syntax is just a file name: no command runs.
    TempDir dir;
    const std::string marker = "qb_shell_marker";
    const std::string name = dir.Path() + "x$(touch " + marker + ");touch " + marker + ";.exe";
    fs::copy_file(TestPki::Get().signedInstaller, name);
    std::string error;
    EXPECT_TRUE(VerifyInstaller(name, Trust({TestPki::Get().signerSha256}), error)) << error;
    EXPECT_FALSE(fs::exists(marker));
}

TEST(InstallerSignature, AFakeCheckerOnThePathIsNotUsed) {
    // A checker that accepts everything, first on PATH: the real one, by its
    // fixed path, still refuses the altered file.
    const TestPki& pki = TestPki::Get();  // made before PATH changes
    TempDir dir;
    const std::string fake = dir.Path() + "osslsigncode";
    std::ofstream(fake) << "#!/bin/sh\necho Succeeded\nexit 0\n";
    fs::permissions(fake, fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (dir.Path() + ":" + oldPath).c_str(), 1);
    std::string error;
    const bool ok = VerifyInstaller(pki.tamperedInstaller, Trust({pki.signerSha256}), error);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(ok);
}

TEST(InstallerFile, ReadsTheVersionRecordOfTheHeldFile) {
    const TestPki& pki = TestPki::Get();
    struct Case {
        std::string file;
        bool readable;
        const char* text;
        std::string keys;
    };
    const Case cases[] = {
        {pki.signedInstaller, true, "1.2.3", ""},
        {pki.olderInstaller, true, "0.9.0", ""},
        {pki.rotatingInstaller, true, "1.2.3", pki.otherSignerKeySha256},
        {pki.caFile, false, "", ""},  // no executable at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        platform::InstallerFile installer;
        std::string error;
        ASSERT_TRUE(installer.Open(c.file, error)) << error;
        platform::InstallerVersion version;
        ASSERT_EQ(installer.ReadVersion(version), c.readable);
        if (!c.readable) continue;
        EXPECT_EQ(version.text, c.text);
        EXPECT_EQ(version.signerKeySha256, c.keys);
    }
}

TEST(InstallerFile, OnlyAPrivateFileOfThisUserOpens) {
    TempDir dir;
    const std::string file = dir.Path() + "setup.exe";
    fs::copy_file(TestPki::Get().signedInstaller, file);
    platform::InstallerFile installer;
    std::string error;
    chmod(file.c_str(), 0666);
    EXPECT_FALSE(installer.Open(file, error)) << "writable by others";
    chmod(file.c_str(), 0600);
    EXPECT_TRUE(installer.Open(file, error)) << error;
    const std::string link = dir.Path() + "link.exe";
    fs::create_symlink(file, link);
    EXPECT_FALSE(installer.Open(link, error)) << "a link is not followed";
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(installer.Open(file, error)) << "another user's file";
    }
}

// The probe of a swap between check and start: the file at the path is
// replaced after it was opened (and would have been checked); what starts is
// still the file that was opened.
TEST(InstallerFile, StartsTheOpenedBytesEvenWhenThePathIsSwapped) {
    TempDir dir;
    const std::string out = dir.Path() + "ran.txt";
    const std::string path = dir.Path() + "setup";
    auto script = [&](const std::string& file, const std::string& who) {
        std::ofstream(file) << "#!/bin/sh\nprintf '%s|%s' '" << who << "' \"$1\" > '" << out << ".tmp'\nmv '" << out
                            << ".tmp' '" << out << "'\n";
        chmod(file.c_str(), 0600);  // as a download is written
    };
    script(path, "checked");
    platform::InstallerFile installer;
    std::string error;
    ASSERT_TRUE(installer.Open(path, error)) << error;
    const std::string swapped = dir.Path() + "intruder";
    script(swapped, "intruder");
    ASSERT_EQ(rename(swapped.c_str(), path.c_str()), 0);
    ASSERT_TRUE(installer.Start("/silent"));
    EXPECT_EQ(WaitForFile(out), "checked|/silent");
}

TEST(InstallerStart, StartsTheFileWithItsParameterAndDoesNotWait) {
    TempDir dir;
    const std::string out = dir.Path() + "args.txt";
    const std::string go = dir.Path() + "go";
    const std::string script = dir.Path() + "setup";
    // The script waits for the test's go-ahead, so a launcher that waited
    // for it would never return. Written without the execute bit, as a
    // download is.
    std::ofstream(script) << "#!/bin/sh\nn=0\nwhile [ ! -e '" << go
                          << "' ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done\n"
                          << "printf '%s|%s' \"$#\" \"$1\" > '" << out << ".tmp'\nmv '" << out << ".tmp' '" << out
                          << "'\n";
    chmod(script.c_str(), 0600);
    ASSERT_TRUE(StartInstaller(script, "/silent"));
    EXPECT_FALSE(fs::exists(out));
    std::ofstream(go) << "";
    EXPECT_EQ(WaitForFile(out), "1|/silent");
}

TEST(InstallerStart, TheInstallerSeesNoSecretsAndOnlyTheSystemPath) {
    TempDir dir;
    const std::string out = dir.Path() + "env.txt";
    const std::string script = dir.Path() + "setup";
    std::ofstream(script) << "#!/bin/sh\nenv > '" << out << ".tmp'\nmv '" << out << ".tmp' '" << out << "'\n";
    chmod(script.c_str(), 0600);
    setenv("API_QUEMBA_TOKEN", kTestToken, 1);
    setenv("PENDO_UPDATE_KEY", kTestPendoKey, 1);
    setenv("QB_SOME_SECRET", "s3cr3t", 1);
    const bool started = StartInstaller(script, "/silent");
    unsetenv("API_QUEMBA_TOKEN");
    unsetenv("PENDO_UPDATE_KEY");
    unsetenv("QB_SOME_SECRET");
    ASSERT_TRUE(started);
    const std::string env = WaitForFile(out);
    ASSERT_FALSE(env.empty());
    EXPECT_EQ(env.find(kTestToken), std::string::npos) << env;
    EXPECT_EQ(env.find(kTestPendoKey), std::string::npos) << env;
    EXPECT_EQ(env.find("s3cr3t"), std::string::npos) << env;
    EXPECT_NE(env.find("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos)
        << env;
}

TEST(InstallerStart, ReportsWhatCannotStart) {
    TempDir dir;
    EXPECT_FALSE(StartInstaller(dir.Path() + "absent", "/silent"));
    const std::string notAProgram = dir.Path() + "data.exe";
    std::ofstream(notAProgram) << "plain text, no program";
    chmod(notAProgram.c_str(), 0600);
    EXPECT_FALSE(StartInstaller(notAProgram, "/silent"));
}

}  // namespace
}  // namespace qb::test
