// WinVerifyTrust on installers signed at build time with a throw-away CA.
#include <gtest/gtest.h>

#include "platform/installers.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

// The check through the held file, as the update step makes it.
bool VerifyInstaller(const std::string& path, const platform::InstallerTrust& trust, std::string& error) {
    // The check runs only if the open succeeded, so for a missing file the reason is the one the
    // open gave. The file is held for the length of this call only.
    platform::InstallerFile file;
    return file.Open(path, error) && file.Verify(trust, error);
}

// Trust in the signer the fixture made (its fingerprint beside the tests).
platform::InstallerTrust SignerTrust(const std::string& caFile) {
    // The line break at the end of the file would otherwise become part of the fingerprint. The
    // loop tests for an empty text first, since back() on one is undefined.
    std::string fingerprint = ReadBytes(ExeDir() + L"sig_signer.sha256");
    while (!fingerprint.empty() && (fingerprint.back() == '\n' || fingerprint.back() == '\r')) fingerprint.pop_back();
    // Fills the fingerprint list and the CA file; the list of public keys stays empty.
    return {{fingerprint}, caFile};
}

// The right signer is listed in every case, so each refusal comes from the file or its chain and
// not from the signer list. The fourth case repeats the accepted file and changes nothing but the
// CA.
TEST(InstallerSignature, AcceptsOnlyAnIntactFileSignedUnderTheTrustedCa) {
    const std::wstring dir = ExeDir();
    if (!FileExists(dir + L"signed_installer.exe")) GTEST_SKIP() << "no openssl/osslsigncode on the build machine";
    const std::string ca = U8(dir + L"sig_ca.pem");
    const std::string rogueCa = U8(dir + L"sig_rogue_ca.pem");
    struct Case {
        const wchar_t* file;
        std::string caFile;
        bool trusted;
        const char* error;  // start of the reason, "" when any
    };
    const Case cases[] = {
        {L"signed_installer.exe", ca, true, ""},
        {L"altered_installer.exe", ca, false, "o arquivo foi alterado"},
        {L"unsigned_installer.exe", ca, false, "No signature found"},
        {L"signed_installer.exe", rogueCa, false, "certificado de origem"},
        {L"missing_installer.exe", ca, false, ""},
        {L"padded_installer.exe", ca, false, "tabela de certificados com bytes além da assinatura"},
        {L"padded_entry_zeros.exe", ca, false, "tabela de certificados com bytes além da assinatura"},
        {L"padded_entry_text.exe", ca, false, "tabela de certificados com bytes além da assinatura"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.file) + " / " + c.caFile);
        std::string error;
        EXPECT_EQ(VerifyInstaller(U8(dir + c.file), SignerTrust(c.caFile), error), c.trusted) << error;
        if (!c.trusted) {
            EXPECT_FALSE(error.empty());
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The empty prefix of the missing file matches any reason, and the check above
            // still demands that there is one.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

TEST(InstallerSignature, OnlyAListedSignerPasses) {
    const std::wstring dir = ExeDir();
    if (!FileExists(dir + L"signed_installer.exe")) GTEST_SKIP() << "no openssl/osslsigncode on the build machine";
    const std::string ca = U8(dir + L"sig_ca.pem");
    std::string error;
    // The file is intact and the CA right, yet with no signer listed it must be refused: an empty
    // list does not mean that anyone may sign.
    EXPECT_FALSE(VerifyInstaller(U8(dir + L"signed_installer.exe"), {{}, ca}, error));
    EXPECT_EQ(error.rfind("nenhum assinante autorizado", 0), 0u) << error;
    // A fingerprint of proper length, 64 hex digits for the 32 bytes of SHA-256, but of another
    // certificate.
    EXPECT_FALSE(VerifyInstaller(U8(dir + L"signed_installer.exe"), {{std::string(64, 'a')}, ca}, error));
    EXPECT_EQ(error.rfind("assinante não autorizado", 0), 0u) << error;
    // The key pin: the same signer by its public key.
    std::string key = ReadBytes(dir + L"sig_signer.spki");
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    // The fingerprint list is empty again, so a listed public key must be enough by itself.
    EXPECT_TRUE(VerifyInstaller(U8(dir + L"signed_installer.exe"), {{}, ca, {key}}, error)) << error;
    EXPECT_FALSE(VerifyInstaller(U8(dir + L"signed_installer.exe"), {{}, ca, {std::string(64, 'b')}}, error));
}

TEST(InstallerSignature, SystemRootsDoNotTrustATestCa) {
    const std::wstring dir = ExeDir();
    if (!FileExists(dir + L"signed_installer.exe")) GTEST_SKIP() << "no openssl/osslsigncode on the build machine";
    std::string error;
    // Kept in a variable because the outcome decides what follows: only an acceptance under Wine
    // skips the test, while a refusal there still has its reason checked.
    const bool trusted = VerifyInstaller(U8(dir + L"signed_installer.exe"), SignerTrust(""), error);
    // Wine's WinVerifyTrust accepts a chain that ends at any self-signed root.
    if (trusted && RunningUnderWine()) GTEST_SKIP() << "Wine does not check the root against the trusted roots";
    EXPECT_FALSE(trusted);
    EXPECT_EQ(error.rfind("certificado de origem não confiável", 0), 0u) << error;
}

// Only opens the file and never verifies it, so plain bytes will do and the test runs without the
// signing tools.
TEST(InstallerFile, NobodyCanChangeRenameOrDeleteTheFileWhileItIsHeld) {
    ScratchDir dir(L"qb_instalador");
    const std::wstring path = dir.path() + L"QuembaBalanca_Setup.exe";
    WriteBytes(path, "MZ checked bytes");
    {
        // Lives in an inner block, so that its end releases the file before the last delete.
        platform::InstallerFile installer;
        std::string error;
        ASSERT_TRUE(installer.Open(U8(path), error)) << error;
        // This open shares everything, so a refusal can come only from what the held handle
        // denies.
        HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        // Should the open succeed after all, a handle left behind would disturb the deletes below.
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(DeleteFileW(path.c_str()));
        EXPECT_FALSE(MoveFileExW(path.c_str(), (dir.path() + L"moved.exe").c_str(), 0));
        // Reading must still work while the file is held.
        EXPECT_EQ(ReadBytes(path), "MZ checked bytes");
    }
    EXPECT_TRUE(DeleteFileW(path.c_str())) << "let go once closed";
}

}  // namespace
}  // namespace qb::test
