#include "platform/installer_trust.h"

#include <algorithm>

namespace qb::platform {

std::string NormalizeSha256(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ' || c == '\t') continue;
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        hex += c;
    }
    return hex.size() == 64 ? hex : std::string();
}

std::string HexOf(const unsigned char* bytes, std::size_t size) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

bool HasAcceptedSigners(const InstallerTrust& trust, std::string& error) {
    if (!trust.signerSha256.empty()) return true;
    error = "nenhum certificado de assinatura autorizado ([Deploy] SignerSha256 vazio)";
    return false;
}

bool SignerIsAccepted(const SignerFacts& signer, const InstallerTrust& trust, std::string& error) {
    if (!HasAcceptedSigners(trust, error)) return false;
    if (!signer.codeSigningPurpose) {
        error = "o certificado do assinante não é de assinatura de código";
        return false;
    }
    const bool listed = std::any_of(trust.signerSha256.begin(), trust.signerSha256.end(), [&](const std::string& each) {
        return !each.empty() && NormalizeSha256(each) == signer.sha256;
    });
    if (!listed) error = "assinante não autorizado (SHA-256 " + signer.sha256 + ")";
    return listed;
}

}  // namespace qb::platform
