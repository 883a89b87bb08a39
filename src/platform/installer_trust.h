#pragma once
// The publisher rule shared by both installer checks: what a signer
// certificate must be to be accepted. Internal to the platform layer.
#include <string>

#include "platform/installers.h"

namespace qb::platform {

// The facts about a signature's signer certificate that the rule looks at.
struct SignerFacts {
    bool codeSigningPurpose = false;  // extended key usage lists code signing
    std::string sha256;               // fingerprint of the certificate, lower-case hex
    std::string spkiSha256;           // fingerprint of its public key, lower-case hex
};

// True when the signer may publish installers; the reason otherwise.
bool SignerIsAccepted(const SignerFacts& signer, const InstallerTrust& trust, std::string& error);
// The reason given when the list of accepted signers is empty.
bool HasAcceptedSigners(const InstallerTrust& trust, std::string& error);
// Lower-case hex of bytes.
std::string HexOf(const unsigned char* bytes, std::size_t size);

}  // namespace qb::platform

#include <cstdint>
#include <functional>
#include <map>

namespace qb::platform {

// Reads size bytes at offset of the file being checked; false when it cannot.
using ReadAt = std::function<bool(std::uint64_t offset, void* out, std::size_t size)>;

// Where the Authenticode certificate table of a PE file lies.
struct PeCertificateTable {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;         // as the security directory gives it
    std::uint32_t firstLength = 0;  // dwLength of its first WIN_CERTIFICATE
    std::uint32_t derLength = 0;    // length of the PKCS#7 (DER) that entry holds
};

// Finds the certificate table and refuses one that holds more than its one
// signature or does not end the file: the entry's length must be its
// PKCS#7's own DER length (plus the 8-byte header), rounded up to 8 or not,
// the rounding zeros only. Bytes padded in there, in the entry or after it,
// are outside the signed digest, so a signed file could carry anything in
// them. False, with the reason, otherwise.
bool ReadCertificateTable(const ReadAt& read, std::uint64_t fileSize, PeCertificateTable& table, std::string& error);

// The version record of a PE file: the file version of its fixed part and
// the texts of its string table (UTF-8), both covered by the signature.
struct PeVersionInfo {
    std::uint16_t version[4] = {0, 0, 0, 0};
    std::map<std::string, std::string> strings;
    std::string VersionText() const;  // "major.minor.release"
};
bool ReadPeVersionInfo(const ReadAt& read, PeVersionInfo& info);

}  // namespace qb::platform
