// Authenticode check of a downloaded installer with WinVerifyTrust, offline
// (no revocation fetch), on the open file: the installer is held without
// write or delete sharing from here until it has started. The signer
// certificate is then read from the same verification and must have the
// code-signing purpose and a fingerprint on the accepted list. With a test CA
// file (test builds only), the chain must end at that CA instead of at one of
// the system's trusted roots.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/installer_trust.h"
#include "platform/installers.h"
#include "platform/own_files.h"
#include "platform/win32/regular_file_win32.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

// Why WinVerifyTrust refused, in words a shop's technician can act on, with
// the system's code beside them.
std::string TrustErrorText(LONG status) {
    const char* reason = nullptr;
    switch (status) {
        case TRUST_E_NOSIGNATURE:
            return "No signature found";
        case TRUST_E_BAD_DIGEST:
            reason = "o arquivo foi alterado depois de assinado";
            break;
        case CERT_E_UNTRUSTEDROOT:
            reason = "certificado de origem não confiável";
            break;
        case CERT_E_CHAINING:
            reason = "cadeia de certificados incompleta";
            break;
        case CERT_E_EXPIRED:
            reason = "certificado do assinante vencido";
            break;
        case CERT_E_VALIDITYPERIODNESTING:
            reason = "validade dos certificados inconsistente";
            break;
        case CERT_E_REVOKED:
            reason = "certificado revogado";
            break;
        case CERT_E_WRONG_USAGE:
            reason = "o certificado do assinante não é de assinatura de código";
            break;
        case TRUST_E_EXPLICIT_DISTRUST:
            reason = "certificado revogado ou bloqueado";
            break;
        case TRUST_E_TIME_STAMP:
            reason = "carimbo de tempo inválido";
            break;
        case TRUST_E_SUBJECT_NOT_TRUSTED:
            reason = "assinatura não confiável";
            break;
        case TRUST_E_SUBJECT_FORM_UNKNOWN:
            reason = "formato de arquivo não reconhecido";
            break;
        default:
            break;
    }
    char code[16];
    // LONG is signed, so the cast lets the status print in its usual eight-digit form.
    // CERT_E_UNTRUSTEDROOT, for example, ends up as "certificado de origem não confiável
    // (0x800B0109)". The code takes ten characters and a terminator, which fits the 16-byte
    // buffer.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    if (reason != nullptr) return std::string(reason) + " (" + code + ")";
    // A status without a wording of its own falls back to the system's message, still followed by
    // the code.
    return win32::ErrorText(static_cast<DWORD>(status)) + " (" + code + ")";
}

// All or nothing: true only once the full size has been read, and on failure the start of the
// output may already be overwritten. Each read carries its own offset, so callers need not seek
// first. A size of zero succeeds without touching the file.
bool ReadHandleAt(HANDLE file, std::uint64_t offset, void* out, std::size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        OVERLAPPED at{};
        // OVERLAPPED takes the 64-bit offset as two halves: 0x100000010 becomes Offset 0x10 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        // At most 1 MiB per call, which also keeps a large size_t from being cut off in the cast
        // to DWORD. A request for 3,000,000 bytes goes out as 1,048,576, 1,048,576 and 902,848.
        const DWORD want = static_cast<DWORD>(size > (1u << 20) ? (1u << 20) : size);
        // Zero bytes read means the end of the file came before the requested size. Without this
        // test the loop would never end, because size would stop shrinking.
        if (!ReadFile(file, p, want, &got, &at) || got == 0) return false;
        p += got;
        offset += got;
        size -= got;
    }
    return true;
}

ReadAt HandleReader(HANDLE file) {
    // The handle is captured by value and not owned, so the reader must not be used after Close()
    // on the InstallerFile it came from.
    return [file](std::uint64_t offset, void* out, std::size_t size) { return ReadHandleAt(file, offset, out, size); };
}

// The result points into the state WinVerifyTrust keeps, so it is valid only until Verify closes
// that state. It is the first signer itself, not a countersigner such as a timestamp.
CRYPT_PROVIDER_SGNR* PrimarySigner(HANDLE stateData) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    if (provider == nullptr) return nullptr;
    return WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
}

// The root certificate of the signer's chain, as WinVerifyTrust built it.
PCCERT_CONTEXT ChainRoot(CRYPT_PROVIDER_SGNR* signer) {
    // The length is unsigned, so an empty chain must be turned away before the subtraction below
    // would wrap around.
    if (signer == nullptr || signer->csCertChain == 0) return nullptr;
    // The chain runs from the signer's certificate at index 0 upwards. With three certificates the
    // one taken here is index 2, while ReadSigner takes index 0.
    CRYPT_PROVIDER_CERT* root = WTHelperGetProvCertFromChain(signer, signer->csCertChain - 1);
    return root != nullptr ? root->pCert : nullptr;
}

// True when the file (PEM or DER, one or more certificates) holds the certificate.
bool CaFileHolds(const std::string& caFile, PCCERT_CONTEXT cert, std::string& error) {
    HCERTSTORE store = nullptr;
    const std::wstring path = win32::Widen(caFile);
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                          CERT_QUERY_CONTENT_FLAG_CERT | CERT_QUERY_CONTENT_FLAG_SERIALIZED_STORE |
                              CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                          CERT_QUERY_FORMAT_FLAG_ALL, 0, nullptr, nullptr, nullptr, &store, nullptr, nullptr)) {
        error = "arquivo de certificado ilegível: " + win32::ErrorText(GetLastError());
        return false;
    }
    bool found = false;
    PCCERT_CONTEXT candidate = nullptr;
    // Each call frees the context passed in, so the loop does not free the ones it has moved past.
    while (!found && (candidate = CertEnumCertificatesInStore(store, candidate)) != nullptr) {
        found = CertCompareCertificate(X509_ASN_ENCODING, candidate->pCertInfo, cert->pCertInfo) != FALSE;
    }
    // Non-null only when a match stopped the loop. That context was never handed back to the
    // enumeration, so it has to be freed before the store is closed.
    if (candidate != nullptr) CertFreeCertificateContext(candidate);
    CertCloseStore(store, 0);
    if (!found) error = "certificado de origem não confiável";
    return found;
}

bool HasCodeSigningPurpose(PCCERT_CONTEXT cert) {
    DWORD size = 0;
    // This first call only asks for the size. With this flag only the extension inside the
    // certificate counts, not a property set on it in a local store, and a certificate without the
    // extension is refused.
    if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size) || size == 0) return false;
    std::string buffer(size, '\0');
    // The identifier strings that usage points to lie in this same buffer, so it has to outlive
    // the loop.
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) return false;
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0) return true;
    return false;
}

// Fills facts from the signer's own certificate. On failure facts may be half filled, so callers
// must look at the result first.
bool ReadSigner(CRYPT_PROVIDER_SGNR* signer, SignerFacts& facts, std::string& error) {
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain[0].pCert == nullptr) {
        error = "certificado do assinante ausente";
        return false;
    }
    PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
    BYTE digest[32];
    DWORD digestSize = sizeof digest;
    if (!CryptHashCertificate2(L"SHA256", 0, nullptr, cert->pbCertEncoded, cert->cbCertEncoded, digest, &digestSize)) {
        error = "certificado do assinante ilegível: " + win32::ErrorText(GetLastError());
        return false;
    }
    facts.sha256 = HexOf(digest, digestSize);
    // The key's fingerprint: SHA-256 of the DER SubjectPublicKeyInfo.
    DWORD spkiSize = 0;
    // Unlike the certificate's fingerprint, this one stays the same when a certificate is renewed
    // with the same key.
    CERT_PUBLIC_KEY_INFO* key = &cert->pCertInfo->SubjectPublicKeyInfo;
    if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, nullptr, &spkiSize) || spkiSize == 0) {
        error = "chave do assinante ilegível: " + win32::ErrorText(GetLastError());
        return false;
    }
    std::string spki(spkiSize, '\0');
    // The size is both input and output of the hash call, so it is set back to the full 32 bytes
    // before the digest buffer is used again.
    digestSize = sizeof digest;
    if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, reinterpret_cast<BYTE*>(spki.data()),
                           &spkiSize) ||
        !CryptHashCertificate2(L"SHA256", 0, nullptr, reinterpret_cast<const BYTE*>(spki.data()), spkiSize, digest,
                               &digestSize)) {
        error = "chave do assinante ilegível: " + win32::ErrorText(GetLastError());
        return false;
    }
    facts.spkiSha256 = HexOf(digest, digestSize);
    // A missing purpose is only recorded and does not make this function fail; Verify passes it on
    // to SignerIsAccepted with the fingerprints.
    facts.codeSigningPurpose = HasCodeSigningPurpose(cert);
    return true;
}

}  // namespace

InstallerFile::~InstallerFile() { Close(); }

void InstallerFile::Close() {
    // -1 is INVALID_HANDLE_VALUE as an integer and marks "nothing open", so closing twice does no
    // harm.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

bool InstallerFile::OpenIn(const PrivateFolder& folder, const std::string& name, std::string& error) {
    return Open(folder.Path() + "\\" + name, error);
}

// Reads through the held handle and checks no signature; that is left to Verify. The version is
// left as it was when this fails.
bool InstallerFile::ReadVersion(InstallerVersion& version) {
    if (handle_ == -1) return false;
    PeVersionInfo info;
    if (!ReadPeVersionInfo(HandleReader(reinterpret_cast<HANDLE>(handle_)), info)) return false;
    for (int i = 0; i < 4; ++i) version.number[i] = info.version[i];
    version.text = info.VersionText();
    const auto keys = info.strings.find("SignerKeySha256");
    // An installer without this string still has a readable version; the key list is then empty.
    version.signerKeySha256 = keys == info.strings.end() ? std::string() : keys->second;
    return true;
}

bool InstallersCanBeApplied() { return true; }

bool InstallerFile::Open(const std::string& path, std::string& error) {
    // An object can be reused: the earlier file is let go first, even if the new one then fails to
    // open.
    Close();
    path_ = path;
    // Others may read it (the system, to start it), nobody may change,
    // rename or delete it while we hold it.
    win32::UniqueHandle file = win32::OpenRegularFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, error);
    if (!file.valid()) return false;
    // Ownership passes from the UniqueHandle to handle_, and from here on only Close() ends the
    // hold on the file.
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
    return true;
}

bool InstallerFile::Verify(const InstallerTrust& trust, std::string& error) {
    if (handle_ == -1) {
        error = "instalador não aberto";
        return false;
    }
    // Checked first, so without usable accepted signers the file is not examined at all.
    if (!HasAcceptedSigners(trust, error)) return false;
    // Bytes padded into the certificate table are outside the signed digest;
    // WinVerifyTrust only refuses them where the machine opted in to it.
    LARGE_INTEGER fileSize{};
    PeCertificateTable table;
    // Only the success of this check matters here; the table itself is not used further on.
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &fileSize) ||
        !ReadCertificateTable(HandleReader(reinterpret_cast<HANDLE>(handle_)),
                              static_cast<std::uint64_t>(fileSize.QuadPart), table, error))
        return false;
    // fileInfo keeps a bare pointer to this text, so it must live until the closing WinVerifyTrust
    // call.
    const std::wstring file = win32::Widen(path_);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();
    fileInfo.hFile = reinterpret_cast<HANDLE>(handle_);  // the held file, not the path

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // VERIFY leaves its state allocated so that the signer and chain can be read afterwards. From
    // here to the CLOSE call there must be no early return, or that state leaks.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // Fetched whatever the status, because the test CA branch needs the chain after
    // CERT_E_UNTRUSTEDROOT too.
    CRYPT_PROVIDER_SGNR* signer = PrimarySigner(data.hWVTStateData);

    bool trusted = false;
    if (trust.testCaFile.empty()) {
        trusted = status == ERROR_SUCCESS;
        if (!trusted) error = TrustErrorText(status);
    } else if (status == ERROR_SUCCESS || status == CERT_E_UNTRUSTEDROOT) {
        // Signature and digest are sound; only the anchor is ours to decide.
        PCCERT_CONTEXT root = ChainRoot(signer);
        // CaFileHolds sets its own error, so only the missing root needs a text below.
        trusted = root != nullptr && CaFileHolds(trust.testCaFile, root, error);
        if (root == nullptr) error = "cadeia de certificados vazia";
    } else {
        error = TrustErrorText(status);
    }
    SignerFacts facts;
    // Runs only after the chain was accepted, so an earlier refusal keeps its error text. Both
    // steps must pass.
    if (trusted) trusted = ReadSigner(signer, facts, error) && SignerIsAccepted(facts, trust, error);

    // Frees the state on success and failure alike. It has to come after ReadSigner, since signer
    // and its certificates belong to that state; facts holds its own copies.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return trusted;
}

}  // namespace qb::platform
