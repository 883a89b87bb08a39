#pragma once
// Installers of a new version: who may publish them, checking a downloaded
// one and starting it.
#include <cstdint>
#include <string>
#include <vector>

namespace qb::platform {

class PrivateFolder;

// Who may publish installers: the SHA-256 fingerprints of the accepted
// signers' public keys (SubjectPublicKeyInfo) and of accepted signer
// certificates (64 hex digits, lower case), and, in test builds only, a CA
// file that replaces the system's trusted roots. A signer on either list is
// accepted.
struct InstallerTrust {
    std::vector<std::string> signerSha256;
    std::string testCaFile;
    std::vector<std::string> signerKeySha256;
};

// What the version record of a checked installer says (covered by its
// signature).
struct InstallerVersion {
    std::uint16_t number[4] = {0, 0, 0, 0};  // file version, major first
    std::string text;                        // "major.minor.release"
    std::string signerKeySha256;             // its "SignerKeySha256" text, "" when none
};

// Whether this system runs the vendor's installers (Windows). Elsewhere the
// program is updated by the system's own packages, and the update step only
// says that a new version exists.
bool InstallersCanBeApplied();

// A downloaded installer, held open from its check until its start, so the
// bytes that were checked are the bytes that run: no one can swap the file in
// between (POSIX: the open descriptor is checked and started; Windows: the
// file is held without write or delete sharing).
class InstallerFile {
public:
    InstallerFile() = default;
    ~InstallerFile();
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    // Opens the file for reading; it must be a regular file of this user.
    bool Open(const std::string& path, std::string& error);
    // The same for a file of a held private folder, reached through it.
    bool OpenIn(const PrivateFolder& folder, const std::string& name, std::string& error);
    // Valid Authenticode signature, chain to a trusted root, a signer
    // certificate with the code-signing purpose and a fingerprint on the
    // list. False, with the reason, otherwise (an empty list accepts nothing).
    bool Verify(const InstallerTrust& trust, std::string& error);
    // The version record of the held file; false when it has none.
    bool ReadVersion(InstallerVersion& version);
    // Starts the checked file with one parameter, detached, not waited for,
    // with a minimal environment. False when it could not be started.
    bool Start(const std::string& parameter);
    void Close();
    const std::string& Path() const { return path_; }

private:
    bool OpenAt(int dir, const std::string& name, const std::string& path, std::string& error);
    std::intptr_t handle_ = -1;
    std::string path_;
};

// Canonical form of a certificate fingerprint: hex digits in lower case, with
// colons and blanks dropped; "" when the text is no SHA-256 fingerprint.
std::string NormalizeSha256(const std::string& text);

}  // namespace qb::platform
