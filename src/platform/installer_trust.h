#pragma once
// The publisher rule shared by both installer checks: what a signer
// certificate must be to be accepted. Internal to the platform layer.
#include <string>

#include "platform/platform.h"

namespace qb::platform {

// The facts about a signature's signer certificate that the rule looks at.
struct SignerFacts {
    bool codeSigningPurpose = false;  // extended key usage lists code signing
    std::string sha256;               // fingerprint of the certificate, lower-case hex
};

// True when the signer may publish installers; the reason otherwise.
bool SignerIsAccepted(const SignerFacts& signer, const InstallerTrust& trust, std::string& error);
// The reason given when the list of accepted signers is empty.
bool HasAcceptedSigners(const InstallerTrust& trust, std::string& error);
// Lower-case hex of bytes.
std::string HexOf(const unsigned char* bytes, std::size_t size);

}  // namespace qb::platform
