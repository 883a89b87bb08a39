/*
 * Extracts the signer's identity from a PE file's Authenticode signature. The certificate table
 * leads to the DER bytes, OpenSSL parses them as PKCS#7, and the single signer's certificate
 * yields its purpose, its own hash and its key's hash. Nothing here checks that the signature
 * matches the file or that the chain is trusted. Reads are positional, so the descriptor's shared
 * file offset does not move.
 */
#include "platform/posix/installer_signer_posix.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qb::platform::posix {

bool ReadAtFd(int fd, std::uint64_t offset, void* out, std::size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        // Zero means the file ended before size bytes were read; out may then be partly filled.
        if (n <= 0) return false;
        p += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

namespace {

// The bytes of the one attribute certificate (the PKCS#7 SignedData).
bool ReadSignatureBlob(int fd, std::vector<unsigned char>& blob, std::string& error) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = "instalador ilegível";
        return false;
    }
    const ReadAt read = [fd](std::uint64_t offset, void* out, std::size_t size) {
        return ReadAtFd(fd, offset, out, size);
    };
    PeCertificateTable table;
    if (!ReadCertificateTable(read, std::uint64_t(st.st_size), table, error)) return false;
    blob.resize(table.derLength);  // the signature alone, without its rounding zeros
    // The PE format puts an 8-byte header (length, revision, type) before the DER data: with
    // table.offset 1000, reading starts at 1008.
    if (!ReadAtFd(fd, std::uint64_t(table.offset) + 8, blob.data(), blob.size())) {
        error = "No signature found";
        return false;
    }
    return true;
}

struct Pkcs7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
// Frees only the list: PKCS7_get0_signers leaves the certificates owned by the PKCS7 object, and
// freeing them here would free them twice.
struct SignersFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};

}  // namespace

bool ReadInstallerSigner(int fd, SignerFacts& signer, std::string& error) {
    std::vector<unsigned char> blob;
    if (!ReadSignatureBlob(fd, blob, error)) return false;
    const unsigned char* p = blob.data();
    std::unique_ptr<PKCS7, Pkcs7Free> pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(blob.size())));
    // The parser must use the whole entry: nothing of it is left unread.
    if (!pkcs7 || p != blob.data() + blob.size() || !PKCS7_type_is_signed(pkcs7.get()) ||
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
    // Borrowed from pkcs7, so valid only while that lives.
    X509* cert = sk_X509_value(signers.get(), 0);
    // The flag test must stay: for a certificate without the extension OpenSSL returns all usage
    // bits set, which would pass as code signing.
    signer.codeSigningPurpose = (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) != 0 &&
                                (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) != 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &digestSize) != 1) {
        error = "certificado do assinante ilegível";
        return false;
    }
    signer.sha256 = HexOf(digest, digestSize);
    // The key's fingerprint: SHA-256 of the DER SubjectPublicKeyInfo.
    unsigned char* spki = nullptr;
    // With a null pointer passed in, OpenSSL allocates the buffer, so both paths below free it.
    // digest can be reused because the certificate's hash is already stored as text.
    const int spkiSize = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &spki);
    if (spkiSize <= 0 || EVP_Digest(spki, std::size_t(spkiSize), digest, &digestSize, EVP_sha256(), nullptr) != 1) {
        OPENSSL_free(spki);
        error = "chave do assinante ilegível";
        return false;
    }
    OPENSSL_free(spki);
    signer.spkiSha256 = HexOf(digest, digestSize);
    return true;
}

}  // namespace qb::platform::posix
