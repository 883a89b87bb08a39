/*
 * Checks how deployment settings are read from an ini-style file, which environment variables may
 * override them, and how the signer list is rewritten in place. Each test writes its own file in a
 * scratch folder, loads it and compares the parsed fields, while a log capture shows which entries
 * were reported as ignored. The later tests turn to the file's mode and owner, which decide
 * whether its content counts at all.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "test_support.h"
#include "update/deployment_settings.h"

namespace qb::test {
namespace {

// SignerSha256 is listed although it overrides nothing: a test sets it to prove that it is
// ignored, and it has to be cleared again like the others.
constexpr const char* kOverrides[] = {"API_QUEMBA_TOKEN",    "PENDO_UPDATE_KEY", "QUEMBA_ANALYTICS_HOST",
                                      "QUEMBA_TEST_CA_FILE", "SignerSha256",     "DownloadHosts"};

class DeploymentSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment belongs to the whole process, so a value from the shell or from an
        // earlier test would otherwise leak into the expectations.
        for (const char* v : kOverrides) unsetenv(v);
    }
    void TearDown() override {
        for (const char* v : kOverrides) unsetenv(v);
    }
    std::string Write(const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // test loads it. Writing again replaces the content but keeps the file's mode.
        std::ofstream(path) << text;
        return path;
    }
    static std::string ReadFile(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    TempDir dir;
    // Built from dir, so it must be declared after it.
    std::string path = dir.Path() + update::NOME_ARQUIVO_DEPLOY;
    LogCapture log;
};

TEST_F(DeploymentSettingsTest, FileValuesWithEnvironmentOverrides) {
    // Section and key names match in any case and blanks around a value are dropped, so " apitoken
    // = tok " under [deploy] gives "tok". The ApiToken under [Outra] must not be picked up.
    Write(
        "; installer\n[Outra]\nApiToken=wrong\n[deploy]\n apitoken = tok \nPendoKey=key\n"
        "AnalyticsHost=pendo.example\n");
    auto s = update::LoadDeploymentSettings(path);
    EXPECT_EQ(s.apiToken, "tok");
    EXPECT_EQ(s.pendoKey, "key");
    EXPECT_EQ(s.analyticsHost, "pendo.example");
    EXPECT_EQ(s.testCaFile, "");

    setenv("API_QUEMBA_TOKEN", "env-token", 1);
    setenv("PENDO_UPDATE_KEY", "", 1);  // empty: the file's value stays
    s = update::LoadDeploymentSettings(path);
    EXPECT_EQ(s.apiToken, "env-token");
    EXPECT_EQ(s.pendoKey, "key");

    // A missing file is no failure: the variable set above still applies and the other fields stay
    // empty.
    s = update::LoadDeploymentSettings(dir.Path() + "missing.deploy");
    EXPECT_EQ(s.apiToken, "env-token");
    EXPECT_EQ(s.analyticsHost, "");
}

TEST_F(DeploymentSettingsTest, SignerFingerprintsInEveryCommonSpelling) {
    const std::string hex = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
    std::string colons;
    // Puts a colon before each pair but the first, giving "5e:88:48..."; the next loop makes it
    // upper case. The loader must bring it back to plain lower-case hex.
    for (std::size_t i = 0; i < hex.size(); i += 2) colons += (i ? ":" : "") + hex.substr(i, 2);
    for (char& c : colons) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string other(64, 'a');
    // The list mixes blanks, an empty entry and two malformed ones among two good fingerprints.
    // Only the good ones come out, in file order.
    Write("[Deploy]\nSignerSha256= " + colons + " ,, " + other +
          ", not-a-fingerprint, abcd\n"
          "DownloadHosts=Updates.Quemba.Example, cdn.example \n"
          "PosOrigins= https://pdv.example , http://127.0.0.1:8080\n");
    // The environment cannot plant a publisher or a host.
    setenv("SignerSha256", std::string(64, 'b').c_str(), 1);
    const auto s = update::LoadDeploymentSettings(path);
    EXPECT_EQ(s.signerSha256, (std::vector<std::string>{hex, other}));
    EXPECT_EQ(s.downloadHosts, (std::vector<std::string>{"updates.quemba.example", "cdn.example"}));
    EXPECT_EQ(s.posOrigins, (std::vector<std::string>{"https://pdv.example", "http://127.0.0.1:8080"}));
    EXPECT_TRUE(
        log.Contains("APP ERROR   - Configuração de implantação: SignerSha256 ignorado, não é uma impressão "
                     "SHA-256: not-a-fingerprint"));
    EXPECT_TRUE(log.Contains("SHA-256: abcd"));

    // The variable set above is still in place, so this also shows that it does not fill in for a
    // key absent from the file.
    Write("[Deploy]\nApiToken=x\n");
    EXPECT_TRUE(update::LoadDeploymentSettings(path).signerSha256.empty());
}

TEST_F(DeploymentSettingsTest, KeyPinsAndTheDownloadLimit) {
    const std::string key(64, 'd');
    Write("[Deploy]\nSignerKeySha256=" + key + ", nope\nMaxDownloadMiB=64\n");
    auto s = update::LoadDeploymentSettings(path);
    EXPECT_EQ(s.signerKeySha256, (std::vector<std::string>{key}));
    EXPECT_TRUE(log.Contains("SignerKeySha256 ignorado, não é uma impressão SHA-256: nope"));
    // 64 MiB is 64 shifted left by 20 bits, or 67,108,864 bytes.
    EXPECT_EQ(s.maxDownloadBytes, 64ll << 20);
    EXPECT_EQ(s.path, path);
    // Zero, a negative number, a word and an empty value all fall back to 256 MiB, so a bad limit
    // neither blocks downloads nor lifts the cap.
    for (const char* limit : {"0", "-5", "muito", ""}) {
        Write(std::string("[Deploy]\nMaxDownloadMiB=") + limit + "\n");
        EXPECT_EQ(update::LoadDeploymentSettings(path).maxDownloadBytes, 256ll << 20) << limit;
    }
}

// A rotation writes only the signer keys: every other line stays byte for
// byte, and a list without one valid key changes nothing.
TEST_F(DeploymentSettingsTest, ReplacingTheSignerListKeepsTheRestOfTheFile) {
    // A section follows [Deploy] because the new key line has to land at the end of [Deploy], not
    // at the end of the file.
    const std::string original = "; loja 42\r\n[Deploy]\r\nApiToken=tok\r\nSignerSha256=" + std::string(64, 'c') +
                                 "\r\nDownloadHosts=cdn.example\r\n[Outra]\r\nx=1\r\n";
    Write(original);
    chmod(path.c_str(), 0600);
    std::string error;
    EXPECT_FALSE(update::ReplaceSignerList(path, "", error));
    // One malformed entry refuses the whole list, even beside a good one.
    EXPECT_FALSE(update::ReplaceSignerList(path, std::string(64, 'e') + ",zz", error));
    EXPECT_EQ(ReadFile(path), original);
    // Keys are stored in lower case and joined by a bare comma. The old SignerSha256 line stays
    // but loses its value, so the former certificate pins no longer count.
    ASSERT_TRUE(update::ReplaceSignerList(path, std::string(64, 'E') + ", " + std::string(64, 'f'), error)) << error;
    EXPECT_EQ(ReadFile(path),
              "; loja 42\r\n[Deploy]\r\nApiToken=tok\r\nSignerSha256=\r\nDownloadHosts=cdn.example\r\n"
              "SignerKeySha256=" +
                  std::string(64, 'e') + "," + std::string(64, 'f') + "\r\n[Outra]\r\nx=1\r\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "still private";
}

TEST_F(DeploymentSettingsTest, TheTestCaCountsOnlyInTestBuilds) {
    Write("[Deploy]\nTestCaFile=/etc/file-ca.pem\n");
    // Loaded before the variable is set, so the two results tell the file's value from the
    // environment's, which wins where test settings count at all.
    const auto fromFile = update::LoadDeploymentSettings(path);
    setenv("QUEMBA_TEST_CA_FILE", "/tmp/ca.pem", 1);
    const auto fromEnv = update::LoadDeploymentSettings(path);
    if (update::TestTrustBuiltIn()) {
        EXPECT_EQ(fromFile.testCaFile, "/etc/file-ca.pem");
        EXPECT_EQ(fromEnv.testCaFile, "/tmp/ca.pem");
        EXPECT_FALSE(log.Contains("Configuração de teste ignorada"));
    } else {
        EXPECT_EQ(fromFile.testCaFile, "");
        EXPECT_EQ(fromEnv.testCaFile, "");
    }
}

TEST_F(DeploymentSettingsTest, AFileOthersCouldHaveWrittenDecidesNothing) {
    Write("[Deploy]\nApiToken=tok\nSignerSha256=" + std::string(64, 'c') + "\n");
    chmod(path.c_str(), 0644);
    auto s = update::LoadDeploymentSettings(path);
    EXPECT_EQ(s.signerSha256.size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a file the program only reads keeps its mode";

    // Write permission for others voids the whole file, token included, whereas 0644 above, which
    // lets others only read, was accepted.
    chmod(path.c_str(), 0666);
    s = update::LoadDeploymentSettings(path);
    EXPECT_TRUE(s.signerSha256.empty());
    EXPECT_EQ(s.apiToken, "");
    EXPECT_TRUE(log.Contains("APP ERROR   - Configuração de implantação ignorada: " + path)) << log.Text();
    if (geteuid() == 0) {
        // The mode goes back to 0600 first, so that the foreign owner is the only reason left to
        // refuse the file. Only root can give a file away, hence the check for it.
        chmod(path.c_str(), 0600);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(update::LoadDeploymentSettings(path).signerSha256.empty()) << "another user's file";
    }
}

}  // namespace
}  // namespace qb::test
