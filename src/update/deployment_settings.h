#pragma once
// Secrets, endpoints and the publisher rule supplied by the installer, not by
// the user: read at run time from "quembaBalanca.deploy" beside the
// executable (INI format, section [Deploy]). Environment variables of the
// same meaning override the secrets and endpoints, never the publisher rule.
// None of the secrets is ever written to the log or shown.
//
//   [Deploy]
//   ApiToken=...          (API_QUEMBA_TOKEN)
//   PendoKey=...          (PENDO_UPDATE_KEY)
//   AnalyticsHost=...     (QUEMBA_ANALYTICS_HOST)
//   SignerKeySha256=<fp>[,<fp>...]  SHA-256 fingerprints of the public keys
//                         (SubjectPublicKeyInfo) that may sign installers:
//                         64 hex digits, either case, colons and blanks
//                         allowed ("AB:CD:..." as openssl shows it). A key
//                         outlives the certificate renewals that keep it.
//   SignerSha256=<fp>[,<fp>...]   SHA-256 fingerprints of signer
//                         certificates, the form of files deployed before key
//                         pins; still honoured. Both empty: no installer is
//                         ever accepted. An installer accepted by these pins
//                         that carries a "SignerKeySha256" text in its version
//                         record replaces both lists with it (a key rotation).
//   MaxDownloadMiB=<n>    the largest installer downloaded, in MiB (256).
//   DownloadHosts=<host>[,<host>...]   when set, the only hosts an installer
//                         is downloaded from (names compared without case).
//   PosOrigins=<origin>[,<origin>...]   when set, the store id is taken only
//                         from requests whose Origin is listed
//                         ("https://pdv.example.com", exactly as a browser
//                         sends it).
//   TestCaFile=...        (QUEMBA_TEST_CA_FILE) honoured only by test builds.
//
// The file must belong to this user (or the administrator) and be writable
// by nobody else; otherwise it is ignored as a whole.
#include <cstdint>
#include <string>
#include <vector>

namespace qb::update {

inline constexpr const char* NOME_ARQUIVO_DEPLOY = "quembaBalanca.deploy";
inline constexpr std::int64_t kDefaultMaxDownloadMiB = 256;

struct DeploymentSettings {
    std::string apiToken;                      // API_QUEMBA_TOKEN: the vendor API token
    std::string pendoKey;                      // PENDO_UPDATE_KEY: the analytics integration key
    std::string analyticsHost;                 // QUEMBA_ANALYTICS_HOST: host[:port] of the analytics service
    std::string testCaFile;                    // QUEMBA_TEST_CA_FILE: extra trusted CA, test builds only
    std::vector<std::string> signerSha256;     // accepted signer certificates, normalised fingerprints
    std::vector<std::string> signerKeySha256;  // accepted signer keys, normalised fingerprints
    std::int64_t maxDownloadBytes = kDefaultMaxDownloadMiB << 20;
    std::string path;                        // the file read, "" when none was trusted
    std::vector<std::string> downloadHosts;  // allowed installer hosts, lower case; empty: any
    std::vector<std::string> posOrigins;     // PosOrigins: the only page origins that may set the store id; empty: any
};

// Reads the deployment file at path (a missing file yields empty values),
// then applies the environment overrides.
DeploymentSettings LoadDeploymentSettings(const std::string& path);
// The same for the file beside the executable.
DeploymentSettings LoadDeploymentSettings();

// Replaces the accepted signers of the deployment file at path with the key
// fingerprints of keyList (comma-separated, as SignerKeySha256 is written):
// SignerKeySha256 gets them and SignerSha256 is emptied, every other line of
// the file stays as it was, and the file is replaced durably. False, with the
// reason, when the list holds no valid fingerprint or the file cannot be
// written.
bool ReplaceSignerList(const std::string& path, const std::string& keyList, std::string& error);

// True in builds made with QB_TEST_TRUST (test rigs): only they honour the
// test CA file setting.
bool TestTrustBuiltIn();

}  // namespace qb::update
