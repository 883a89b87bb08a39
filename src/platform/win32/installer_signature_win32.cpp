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

#include <cstring>
#include <string>

#include "platform/installer_trust.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

std::string TrustErrorText(LONG status) {
    switch (status) {
        case TRUST_E_NOSIGNATURE: return "No signature found";
        case TRUST_E_BAD_DIGEST: return "o arquivo foi alterado depois de assinado";
        case CERT_E_UNTRUSTEDROOT: return "certificado de origem não confiável";
        case CERT_E_EXPIRED: return "certificado vencido";
        case TRUST_E_EXPLICIT_DISTRUST: return "certificado revogado ou bloqueado";
        default: return win32::ErrorText(static_cast<DWORD>(status));
    }
}

CRYPT_PROVIDER_SGNR* PrimarySigner(HANDLE stateData) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    if (provider == nullptr) return nullptr;
    return WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
}

// The root certificate of the signer's chain, as WinVerifyTrust built it.
PCCERT_CONTEXT ChainRoot(CRYPT_PROVIDER_SGNR* signer) {
    if (signer == nullptr || signer->csCertChain == 0) return nullptr;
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
    while (!found && (candidate = CertEnumCertificatesInStore(store, candidate)) != nullptr) {
        found = CertCompareCertificate(X509_ASN_ENCODING, candidate->pCertInfo, cert->pCertInfo) != FALSE;
    }
    if (candidate != nullptr) CertFreeCertificateContext(candidate);
    CertCloseStore(store, 0);
    if (!found) error = "certificado de origem não confiável";
    return found;
}

bool HasCodeSigningPurpose(PCCERT_CONTEXT cert) {
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size) || size == 0) return false;
    std::string buffer(size, '\0');
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) return false;
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0) return true;
    return false;
}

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
    facts.codeSigningPurpose = HasCodeSigningPurpose(cert);
    return true;
}

}  // namespace

InstallerFile::~InstallerFile() { Close(); }

void InstallerFile::Close() {
    if (fHandle != -1) CloseHandle(reinterpret_cast<HANDLE>(fHandle));
    fHandle = -1;
}

bool InstallerFile::Open(const std::string& path, std::string& error) {
    Close();
    fPath = path;
    // Others may read it (the system, to start it), nobody may change,
    // rename or delete it while we hold it.
    HANDLE file = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": " + win32::ErrorText(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        error = path + ": o instalador não é um arquivo comum";
        return false;
    }
    fHandle = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool InstallerFile::Verify(const InstallerTrust& trust, std::string& error) {
    if (fHandle == -1) {
        error = "instalador não aberto";
        return false;
    }
    if (!HasAcceptedSigners(trust, error)) return false;
    const std::wstring file = win32::Widen(fPath);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();
    fileInfo.hFile = reinterpret_cast<HANDLE>(fHandle);  // the held file, not the path

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    CRYPT_PROVIDER_SGNR* signer = PrimarySigner(data.hWVTStateData);

    bool trusted = false;
    if (trust.testCaFile.empty()) {
        trusted = status == ERROR_SUCCESS;
        if (!trusted) error = TrustErrorText(status);
    } else if (status == ERROR_SUCCESS || status == CERT_E_UNTRUSTEDROOT) {
        // Signature and digest are sound; only the anchor is ours to decide.
        PCCERT_CONTEXT root = ChainRoot(signer);
        trusted = root != nullptr && CaFileHolds(trust.testCaFile, root, error);
        if (root == nullptr) error = "cadeia de certificados vazia";
    } else {
        error = TrustErrorText(status);
    }
    SignerFacts facts;
    if (trusted) trusted = ReadSigner(signer, facts, error) && SignerIsAccepted(facts, trust, error);

    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return trusted;
}

bool VerifyInstallerSignature(const std::string& path, const InstallerTrust& trust, std::string& error) {
    InstallerFile file;
    return file.Open(path, error) && file.Verify(trust, error);
}

}  // namespace qb::platform
