#include "platform/posix/installer_signer_posix.h"

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qb::platform::posix {
namespace {

constexpr std::uint32_t kMaxCertificateTable = 16u << 20;  // far beyond any real signature
constexpr std::uint16_t kPkcsSignedData = 0x0002;         // WIN_CERT_TYPE_PKCS_SIGNED_DATA
constexpr int kSecurityDirectory = 4;

bool ReadAt(int fd, std::uint64_t offset, void* out, std::size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        p += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The bytes of the first attribute certificate (the PKCS#7 SignedData).
bool ReadSignatureBlob(int fd, std::vector<unsigned char>& blob) {
    unsigned char dos[64];
    if (!ReadAt(fd, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const std::uint32_t pe = Le32(dos + 0x3C);
    unsigned char head[24 + 2];
    if (!ReadAt(fd, pe, head, sizeof head) || head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0)
        return false;
    const std::uint16_t magic = Le16(head + 24);
    const std::uint32_t countAt = magic == 0x20b ? 108 : magic == 0x10b ? 92 : 0;
    if (countAt == 0) return false;
    unsigned char count[4];
    if (!ReadAt(fd, pe + 24 + countAt, count, 4) || Le32(count) <= kSecurityDirectory) return false;
    unsigned char entry[8];
    if (!ReadAt(fd, pe + 24 + countAt + 4 + 8 * kSecurityDirectory, entry, 8)) return false;
    const std::uint32_t offset = Le32(entry), size = Le32(entry + 4);
    if (offset == 0 || size <= 8 || size > kMaxCertificateTable) return false;
    unsigned char certHead[8];
    if (!ReadAt(fd, offset, certHead, 8)) return false;
    const std::uint32_t length = Le32(certHead);
    if (Le16(certHead + 6) != kPkcsSignedData || length <= 8 || length > size) return false;
    blob.resize(length - 8);
    return ReadAt(fd, std::uint64_t(offset) + 8, blob.data(), blob.size());
}

struct Pkcs7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
struct SignersFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};

}  // namespace

bool ReadInstallerSigner(int fd, SignerFacts& signer, std::string& error) {
    std::vector<unsigned char> blob;
    if (!ReadSignatureBlob(fd, blob)) {
        error = "No signature found";
        return false;
    }
    const unsigned char* p = blob.data();
    std::unique_ptr<PKCS7, Pkcs7Free> pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(blob.size())));
    if (!pkcs7 || !PKCS7_type_is_signed(pkcs7.get()) ||
        sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(pkcs7.get())) != 1) {
        error = "assinatura ilegível";
        return false;
    }
    // The certificate named by the one SignerInfo (issuer and serial number),
    // from the certificates the signature carries.
    std::unique_ptr<STACK_OF(X509), SignersFree> signers(PKCS7_get0_signers(pkcs7.get(), nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1) {
        error = "certificado do assinante ausente";
        return false;
    }
    X509* cert = sk_X509_value(signers.get(), 0);
    signer.codeSigningPurpose = (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) != 0 &&
                                (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) != 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &digestSize) != 1) {
        error = "certificado do assinante ilegível";
        return false;
    }
    signer.sha256 = HexOf(digest, digestSize);
    return true;
}

}  // namespace qb::platform::posix
