#pragma once
// Shared rig of the update tests: a throw-away PKI, a local HTTPS server that
// records what it receives, a log folder of the test's own, and a fake
// notification window.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "fake_clock.h"
#include "update/deployment_settings.h"
#include "update/notifier.h"

namespace qb::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }  // with a trailing "/"
private:
    std::string path_;
};

// Test CA, server certificate, code-signing certificates and installers:
// made once per test program.
struct TestPki {
    std::string dir;
    std::string caFile, serverCert, serverKey;
    std::string signedInstaller;  // signed with the test CA's signer
    std::string unsignedInstaller;
    std::string tamperedInstaller;       // signed, then one code byte changed
    std::string rogueInstaller;          // signed by a CA nobody trusts
    std::string otherSignerInstaller;    // signed by another publisher of the test CA
    std::string noCodeSigningInstaller;  // signed with a certificate without code-signing use
    // All of version 1.2.3 but these:
    std::string olderInstaller;        // 0.9.0, signed by the signer
    std::string sameVersionInstaller;  // 1.0.0, signed by the signer
    std::string renewedInstaller;      // signed with the signer's renewed certificate (same key)
    std::string expiredInstaller;      // signed with a certificate that had expired
    std::string paddedInstaller;       // signed, then bytes padded into its certificate table
    // Carry a new signer list (the other publisher's key) in their version
    // record: one signed by the signer, one by the other publisher itself.
    std::string rotatingInstaller, selfRotatingInstaller;
    // Fingerprints as openssl shows them ("AB:CD:..."), read from the PKI.
    std::string signerSha256, rogueSignerSha256, otherSignerSha256, noCodeSigningSha256, renewedSignerSha256,
        expiredSignerSha256;
    // Fingerprints of the public keys, in the same form.
    std::string signerKeySha256, otherSignerKeySha256, expiredSignerKeySha256;
    static const TestPki& Get();
};

// Writes to out a copy of a signed PE file with extra bytes put inside its
// certificate entry (after the signature; entry length and table size raised
// to match). The extra bytes' size must be a multiple of 8.
void WritePaddedInsideCertificateEntry(const std::string& signedFile, const std::string& extra, const std::string& out);

// Runs a program with an argument list; returns its exit code (-1 when it
// could not be started).
int RunProgram(const std::vector<std::string>& argv);

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as received
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string Header(const std::string& name) const;  // "" when absent; name without regard to case
    int HeaderCount(const std::string& name) const;
};

struct Route {
    int status = 200;
    std::string body;
    std::string bodyFile;  // served instead of body when set
    bool chunked = false;
    std::string location;
    long long announcedLength = -1;  // Content-Length to claim instead of the body's
    long long generatedBytes = -1;   // a body of this many bytes made on the fly ("MZ", then zeros)
    int trickleBytesPerSecond = 0;   // the body sent this slowly
    bool silent = false;             // the request is taken and never answered
};

class TestHttpsServer {
public:
    explicit TestHttpsServer(bool tls13Only = false);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    int Port() const { return port_; }
    std::string Origin() const;  // "https://localhost:PORT"
    std::string HostPort() const;
    void SetRoute(const std::string& path, const Route& route);
    void ClearRoutes();
    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

private:
    void WriteRoutes();
    TempDir state_;
    int pid_ = -1;
    int port_ = 0;
    std::vector<std::pair<std::string, Route>> routes_;
};

// Settings that trust the test CA, accept the test signer (and the one
// without code-signing use, so that its purpose alone decides) and carry
// recognisable secrets.
update::DeploymentSettings TestSettings(const TestHttpsServer& server);
inline constexpr const char* kTestToken = "T0k3nXq9ZpLr8sWv2mNc4bHd6fJg1kAe5yUi7oPa3lKs9dQw0eRt8yUi2oPa4sDf";
inline constexpr const char* kTestPendoKey = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.us";

// Points the log at a folder of the test's own, with debug lines on.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;  // everything written so far
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    TempDir dir_;
};

// A local date and time, for the one fake clock (fake_clock.h) and the checks.
DateTime LocalTime(int y, unsigned m, unsigned d, int hh, int mm, int ss);

// Notification window that writes what happens to it as lines of text.
struct WindowJournal {
    std::vector<std::string> events;  // "msg:…", "erro:…|…", "init:…:max", "pos:n", "bar:0/1", "destroyed"
    int windowsCreated = 0;
    bool throwAbortOnFirstMessage = false;
    bool Has(const std::string& event) const;
};
// Registers a factory that makes such windows; the journal is shared.
std::shared_ptr<WindowJournal> InstallFakeWindows();

}  // namespace qb::test
