// Authenticode check of a downloaded installer with WinVerifyTrust, offline
// (no revocation fetch). With a test CA file, the chain must end at that CA
// instead of at one of the system's trusted roots.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>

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

// The root certificate of the signer's chain, as WinVerifyTrust built it.
PCCERT_CONTEXT ChainRoot(HANDLE stateData) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    if (provider == nullptr) return nullptr;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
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

}  // namespace

bool VerifyInstallerSignature(const std::string& path, const std::string& extraCaFile, std::string& error) {
    const std::wstring file = win32::Widen(path);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();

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

    bool trusted = false;
    if (extraCaFile.empty()) {
        trusted = status == ERROR_SUCCESS;
        if (!trusted) error = TrustErrorText(status);
    } else if (status == ERROR_SUCCESS || status == CERT_E_UNTRUSTEDROOT) {
        // Signature and digest are sound; only the anchor is ours to decide.
        PCCERT_CONTEXT root = ChainRoot(data.hWVTStateData);
        trusted = root != nullptr && CaFileHolds(extraCaFile, root, error);
        if (root == nullptr) error = "cadeia de certificados vazia";
    } else {
        error = TrustErrorText(status);
    }

    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return trusted;
}

}  // namespace qb::platform
