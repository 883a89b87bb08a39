/*
 * Supplies what the update tests run against: temporary folders, a set of test keys and signed
 * installers, a local HTTPS server, captured logs and a fake notification window. The keys and
 * installers are made by outside programs, once for several processes, under a file lock. The
 * server is a separate process that shares a folder with the tests: routes go to it as one JSON
 * file, and the requests it received are read back from another. Log capture and the fake windows
 * work by replacing process-wide settings, so they affect all code in the test process.
 */
#include "test_support.h"

#include <sys/file.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/errors.h"
#include "app/log.h"
#include "app/sessao.h"
#include "platform/installers.h"

extern char** environ;

namespace qb::test {
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error, so callers that depend on the
// content have to check it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 0x7F can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The result depends on wait: with it, the exit code, or -1 if the program ended by a signal;
// without it, the process id, which the caller must later pass to waitpid. A failed start gives -1
// both ways.
int Spawn(const std::vector<std::string>& argv, bool wait) {
    std::vector<char*> args;
    // posix_spawnp wants writable char pointers, so they point into this copy, which has to live
    // until the call returns.
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input and output go to /dev/null, but stderr stays inherited, so a failing tool's messages
    // still show in the test output.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    if (!wait) return pid;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("test rig: " + what);
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards. The slash added to path_ lets callers append file names directly.
    std::string pattern = (fs::temp_directory_path() / "qb_update_XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

int RunProgram(const std::vector<std::string>& argv) { return Spawn(argv, true); }

// Reads four bytes, lowest first: 10 02 00 00 gives 0x210. The caller must make sure that at + 3
// is inside the string. The top byte is widened before its shift because 0x80 or more would not
// fit a signed int.
static std::uint32_t Le32At(const std::string& b, std::size_t at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
static void SetLe32At(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

namespace {

// The keys and signed installers take seconds to make, and every test process
// needs the same ones: the first process of a run makes them in a folder of
// the build, the others (waiting on its lock) take them as they are. A set
// older than an hour is made anew, so validity periods stay current.
class SharedPkiFolder {
public:
    SharedPkiFolder() : path_(std::string(QB_TEST_PKI_DIR) + "/") {
        fs::create_directories(path_);
        // The lock belongs to the open file, so a child that inherited the descriptor would go on
        // holding it after this process closes its own. O_CLOEXEC prevents that for the tools
        // started meanwhile. flock blocks until the process holding the lock is done.
        lock_ = open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        Require(lock_ >= 0 && flock(lock_, LOCK_EX) == 0, "lock of the shared test PKI");
    }
    ~SharedPkiFolder() {
        if (lock_ >= 0) close(lock_);  // lets the next process in
    }
    const std::string& Path() const { return path_; }
    // A missing marker sets ec and counts as not ready, the same as one that is an hour old or
    // more.
    bool Ready() const {
        std::error_code ec;
        const auto made = fs::last_write_time(path_ + ".complete", ec);
        return !ec && fs::file_time_type::clock::now() - made < std::chrono::hours(1);
    }
    // The lock file has to stay: if it were removed, another process could create and lock a new
    // one while this process still holds the old.
    void Clear() {
        for (const auto& entry : fs::directory_iterator(path_))
            if (entry.path().filename() != ".lock") fs::remove_all(entry.path());
    }
    // Must come after every file of the set is written. A run broken off earlier leaves no marker,
    // and the next process then clears the folder and starts again.
    void MarkReady() { std::ofstream(path_ + ".complete") << "ok\n"; }

private:
    std::string path_;
    int lock_ = -1;
};

}  // namespace

const TestPki& TestPki::Get() {
    // The static runs this once per process, and shared keeps the folder locked until the lambda
    // returns. If a Require throws, the static stays uninitialised and the next call to Get tries
    // again.
    static const TestPki pki = [] {
        SharedPkiFolder shared;
        TestPki p;
        p.dir = shared.Path();
        // Asked once, under the lock. When the set is already there, makePe and sign do nothing
        // and the rest only fills in paths and fingerprints.
        const bool made = shared.Ready();
        if (!made) shared.Clear();
        const std::string src = QB_UPDATE_TEST_DIR;
        if (!made) Require(RunProgram({"sh", src + "/make_test_pki.sh", p.dir}) == 0, "make_test_pki.sh");
        p.caFile = p.dir + "ca.pem";
        p.serverCert = p.dir + "server.pem";
        p.serverKey = p.dir + "server.key";
        auto fingerprint = [&](const std::string& who, const char* kind = ".sha256") {
            std::string text = ReadAll(p.dir + who + kind);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // A SHA-256 has 32 bytes: 64 hex digits and 31 separators make 95 characters. A
            // missing file reads as empty and fails here too.
            Require(text.size() == 95, "fingerprint of " + who);
            return text;
        };
        auto makePe = [&](const std::string& out, std::vector<std::string> extra) {
            if (made) return;
            std::vector<std::string> argv = {QB_PYTHON, src + "/make_test_pe.py", out};
            argv.insert(argv.end(), extra.begin(), extra.end());
            Require(RunProgram(argv) == 0, "make_test_pe.py");
        };
        p.unsignedInstaller = p.dir + "unsigned.exe";
        makePe(p.unsignedInstaller, {});
        // The signatures are made side by side: each signing waits mostly on
        // its own process start.
        std::vector<std::pair<int, std::string>> signing;
        // Only starts the signing; the output is not complete until the loop over signing has
        // waited for it. The input must already be complete, which holds because makePe waits for
        // its program.
        auto sign = [&](const std::string& who, const std::string& out, const std::string& in = "") {
            if (made) return;
            const int pid = Spawn({"osslsigncode", "sign", "-certs", p.dir + who + ".pem", "-key", p.dir + who + ".key",
                                   "-in", in.empty() ? p.unsignedInstaller : in, "-out", out},
                                  false);
            Require(pid > 0, "osslsigncode sign " + out);
            signing.emplace_back(pid, out);
        };
        // Gives the installer its own unsigned file built with the extra arguments, then signs
        // that. The returned path is usable at once as a name, but not yet as a file.
        auto signed_ = [&](const std::string& who, const std::string& name, std::vector<std::string> extra) {
            makePe(p.dir + name + ".unsigned", extra);
            sign(who, p.dir + name, p.dir + name + ".unsigned");
            return p.dir + name;
        };
        p.olderInstaller = signed_("signer", "older.exe", {"--version", "0.9.0"});
        p.sameVersionInstaller = signed_("signer", "same_version.exe", {"--version", "1.0.0"});
        p.renewedInstaller = signed_("signer_renewed", "renewed.exe", {});
        p.expiredInstaller = signed_("expired_signer", "expired.exe", {});
        // The fingerprint can be read this early because make_test_pki.sh has already finished.
        // The same text goes into two installers: one signed by "signer" that names the other
        // signer's key, and one signed by that other signer, naming its own key.
        const std::string rotation = "SignerKeySha256=" + fingerprint("other_signer", ".spki");
        p.rotatingInstaller = signed_("signer", "rotating.exe", {"--string", rotation});
        p.selfRotatingInstaller = signed_("other_signer", "self_rotating.exe", {"--string", rotation});
        p.signedInstaller = p.dir + "signed.exe";
        p.rogueInstaller = p.dir + "rogue.exe";
        p.otherSignerInstaller = p.dir + "other_signer.exe";
        p.noCodeSigningInstaller = p.dir + "no_codesign.exe";
        sign("signer", p.signedInstaller);
        sign("rogue_signer", p.rogueInstaller);
        sign("other_signer", p.otherSignerInstaller);
        sign("no_codesign_signer", p.noCodeSigningInstaller);
        // Every signature has to be finished before this point is passed, since the altered
        // installers below are made from signed.exe. The size check also catches a tool that
        // reports success but leaves a short file.
        for (const auto& [pid, out] : signing) {
            int status = 0;
            waitpid(pid, &status, 0);
            Require(WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::file_size(out) > 0x400,
                    "osslsigncode sign " + out);
        }
        p.signerSha256 = fingerprint("signer");
        p.renewedSignerSha256 = fingerprint("signer_renewed");
        p.expiredSignerSha256 = fingerprint("expired_signer");
        p.signerKeySha256 = fingerprint("signer", ".spki");
        p.otherSignerKeySha256 = fingerprint("other_signer", ".spki");
        p.expiredSignerKeySha256 = fingerprint("expired_signer", ".spki");
        p.rogueSignerSha256 = fingerprint("rogue_signer");
        p.otherSignerSha256 = fingerprint("other_signer");
        p.noCodeSigningSha256 = fingerprint("no_codesign_signer");
        p.tamperedInstaller = p.dir + "tampered.exe";
        p.paddedInstaller = p.dir + "padded.exe";
        // The altered installers are already in the folder in this case. Any new path or
        // fingerprint must be set above this line, or processes that reuse the set will not have
        // it.
        if (made) return p;
        // Same signature, different code: the digest no longer matches.
        std::string bytes = ReadAll(p.signedInstaller);
        bytes[0x200] = static_cast<char>(0x90);
        std::ofstream(p.tamperedInstaller, std::ios::binary) << bytes;
        // Sixteen bytes more in the certificate table, after the signature:
        // outside the signed digest, so the signature still checks out.
        bytes = ReadAll(p.signedInstaller);
        // The four bytes at 0x3C give the position of the PE header. From there, 24 bytes of
        // signature and file header and 112 of optional header lead to the data directories, 8
        // bytes each. With pe = 0x80, entry 4 is at 0x128 and its size field at 0x12C.
        const std::uint32_t pe = Le32At(bytes, 0x3C);
        const std::size_t securityEntry = pe + 24 + 112 + 8 * 4;  // PE32+: data directory 4
        // Only the table's size grows; the length inside the certificate entry stays as it was, so
        // the added bytes lie outside that entry.
        SetLe32At(bytes, securityEntry + 4, Le32At(bytes, securityEntry + 4) + 16);
        bytes.append(16, '\x41');
        std::ofstream(p.paddedInstaller, std::ios::binary) << bytes;
        shared.MarkReady();
        return p;
    }();
    return pki;
}

// Unlike the padded installer of TestPki, this puts the extra bytes inside the certificate entry.
// They are appended to the file, so the certificate table must be the last thing in signedFile and
// hold a single entry.
void WritePaddedInsideCertificateEntry(const std::string& signedFile, const std::string& extra,
                                       const std::string& out) {
    std::string bytes = ReadAll(signedFile);
    const std::uint32_t pe = Le32At(bytes, 0x3C);
    const std::size_t securityEntry = pe + 24 + 112 + 8 * 4;  // PE32+: data directory 4
    // For this directory the address is a file offset, not a memory address as in the others, so
    // it can index bytes directly.
    const std::uint32_t offset = Le32At(bytes, securityEntry);
    const std::uint32_t size = Le32At(bytes, securityEntry + 4);
    // The entry's own length and the table's size both cover the extra bytes,
    // which follow the signature and its rounding zeros inside the entry.
    SetLe32At(bytes, offset, size + std::uint32_t(extra.size()));
    SetLe32At(bytes, securityEntry + 4, size + std::uint32_t(extra.size()));
    std::ofstream(out, std::ios::binary | std::ios::trunc) << bytes << extra;
}

// Names match regardless of case and the first match wins. An absent header and an empty one both
// give an empty string; HeaderCount tells them apart, and also shows duplicates.
std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (Lower(k) == Lower(name)) return v;
    return {};
}

int RecordedRequest::HeaderCount(const std::string& name) const {
    int n = 0;
    for (const auto& [k, v] : headers) n += Lower(k) == Lower(name) ? 1 : 0;
    return n;
}

TestHttpsServer::TestHttpsServer(bool tls13Only) {
    const TestPki& pki = TestPki::Get();
    // The routes file is written before the process starts, so it is there when the server first
    // looks.
    WriteRoutes();
    std::vector<std::string> argv = {QB_PYTHON, std::string(QB_UPDATE_TEST_DIR) + "/https_test_server.py",
                                     state_.Path(), pki.serverCert, pki.serverKey};
    if (tls13Only) argv.push_back("--tls13-only");
    pid_ = Spawn(argv, false);
    Require(pid_ > 0, "python3 could not start");
    // The server chooses the port and reports it in a file. Up to 200 tries 50 ms apart give it
    // about 10 seconds; a file that is absent or still empty counts as not ready.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
        std::ifstream in(state_.Path() + "port");
        if (!(in >> port_)) {
            port_ = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    Require(port_ != 0, "the HTTPS test server did not start");
}

TestHttpsServer::~TestHttpsServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting for the end matters for order: state_ is deleted after this body, when the
        // server can no longer write into its folder.
        waitpid(pid_, nullptr, 0);
    }
}

std::string TestHttpsServer::HostPort() const { return "localhost:" + std::to_string(port_); }
std::string TestHttpsServer::Origin() const { return "https://" + HostPort(); }

// A path has at most one route: setting it again replaces the earlier one. Either way the whole
// file is rewritten.
void TestHttpsServer::SetRoute(const std::string& path, const Route& route) {
    for (auto& [p, r] : routes_) {
        if (p == path) {
            r = route;
            WriteRoutes();
            return;
        }
    }
    routes_.emplace_back(path, route);
    WriteRoutes();
}

void TestHttpsServer::ClearRoutes() {
    routes_.clear();
    WriteRoutes();
}

// Writes the full set of routes each time. Optional fields are left out at their unset values:
// negative for the two lengths, where 0 is a real value and is sent, but 0 or less for the trickle
// rate.
void TestHttpsServer::WriteRoutes() {
    nlohmann::json routes = nlohmann::json::object();
    for (const auto& [path, r] : routes_) {
        nlohmann::json j = {{"status", r.status}, {"chunked", r.chunked}};
        if (!r.bodyFile.empty()) {
            j["body_file"] = r.bodyFile;
        } else {
            // Bodies are bytes: sent as Latin-1 so every byte survives.
            std::string latin;
            for (unsigned char c : r.body) {
                if (c < 0x80) {
                    latin += static_cast<char>(c);
                } else {
                    // JSON text must be valid UTF-8, so a byte of 0x80 or more becomes the two
                    // bytes of the character with the same number: 0xE9 turns into C3 A9.
                    latin += static_cast<char>(0xC0 | (c >> 6));
                    latin += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            j["body"] = latin;
        }
        if (!r.location.empty()) j["location"] = r.location;
        if (r.announcedLength >= 0) j["length"] = r.announcedLength;
        if (r.generatedBytes >= 0) j["generate"] = r.generatedBytes;
        if (r.trickleBytesPerSecond > 0) j["trickle"] = r.trickleBytesPerSecond;
        if (r.silent) j["silent"] = true;
        routes[path] = j;
    }
    const std::string tmp = state_.Path() + "routes.tmp";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // rename. The rename then swaps it in at once, and a reader sees the old routes or the new
    // ones, never half a file.
    std::ofstream(tmp) << routes.dump();
    fs::rename(tmp, state_.Path() + "routes.json");
}

// Each line of the file is one request, in the order written. If the file does not exist the
// result is empty, which is how a test sees that nothing arrived.
std::vector<RecordedRequest> TestHttpsServer::Requests() const {
    std::vector<RecordedRequest> out;
    std::ifstream in(state_.Path() + "requests.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        const auto j = nlohmann::json::parse(line);
        RecordedRequest r;
        r.method = j["method"];
        r.target = j["target"];
        for (const auto& h : j["headers"]) r.headers.emplace_back(h[0], h[1]);
        const std::string latin = j["body"];
        // Back from Latin-1 to the bytes received.
        for (std::size_t i = 0; i < latin.size(); ++i) {
            const auto c = static_cast<unsigned char>(latin[i]);
            if (c < 0x80) {
                r.body += static_cast<char>(c);
            } else {
                // Undoes the encoding in WriteRoutes: C3 A9 gives 0x03 << 6 | 0x29, which is 0xE9.
                // The ++i consumes the second byte. This holds only for characters up to 0xFF,
                // which take two bytes at most.
                r.body += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(latin[++i]) & 0x3F));
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

void TestHttpsServer::ClearRequests() {
    std::error_code ec;
    // The file may not exist yet, so a failed removal is ignored.
    fs::remove(state_.Path() + "requests.jsonl", ec);
}

update::DeploymentSettings TestSettings(const TestHttpsServer& server) {
    update::DeploymentSettings s;
    s.apiToken = kTestToken;
    s.pendoKey = kTestPendoKey;
    s.analyticsHost = server.HostPort();
    s.testCaFile = TestPki::Get().caFile;
    // Just these two signers are listed. The renewed, expired, rogue and other signers are left
    // out, so a test that wants one of them listed has to add it.
    s.signerSha256 = {platform::NormalizeSha256(TestPki::Get().signerSha256),
                      platform::NormalizeSha256(TestPki::Get().noCodeSigningSha256)};
    return s;
}

// Both settings are process-wide, so captures must not overlap: the first to end would stop the
// logging of the other.
LogCapture::LogCapture() {
    TLogTxt::SetBaseDirForTesting(dir_.Path());
    Sessao.GravaLogsExecucao = true;
}

LogCapture::~LogCapture() {
    // Done before dir_ is destroyed, so the log no longer points at the folder when it is deleted.
    TLogTxt::SetBaseDirForTesting("");
    Sessao.GravaLogsExecucao = false;
}

// Joins all files in directory order, which is unspecified, so with several log files the text
// need not be chronological. No Logs folder gives an empty string.
std::string LogCapture::Text() const {
    std::string all;
    std::error_code ec;
    const std::string dir = dir_.Path() + "Logs";
    if (!fs::exists(dir, ec)) return all;
    for (const auto& entry : fs::directory_iterator(dir)) all += ReadAll(entry.path().string());
    return all;
}

DateTime LocalTime(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    using namespace std::chrono;
    // local_days carries no time zone, so the given clock time is kept as it is, with no shift for
    // the machine's zone or summer time.
    const local_days date{year{y} / month{m} / day{d}};
    return DateTime(date) + hours(hh) + minutes(mm) + seconds(ss);
}

// Compares the whole entry, prefix included: a message is found as "msg:" followed by its exact
// text.
bool WindowJournal::Has(const std::string& event) const {
    for (const auto& e : events)
        if (e == event) return true;
    return false;
}

namespace {

// Stands in for the real window and writes each call into a journal as text. The journal is
// shared, so it outlives the window and can even record its destruction.
class FakeWindow final : public update::INotificationWindow {
public:
    explicit FakeWindow(std::shared_ptr<WindowJournal> j) : journal_(std::move(j)) { ++journal_->windowsCreated; }
    ~FakeWindow() override { journal_->events.push_back("destroyed"); }
    void ExibeMensagem(const std::string& m, bool) override {
        // Throws before anything is recorded, so the message leaves no trace in the journal. The
        // flag is not cleared here: every message throws while it is set.
        if (journal_->throwAbortOnFirstMessage) throw EAbort();
        journal_->events.push_back("msg:" + m);
        // Without a maximum there is no progress to show, so the bar goes off, as a plain change
        // of state with no "bar:0" entry.
        if (max_ == 0) bar_ = false;
    }
    void ExibeMensagemErro(const std::string& m, const std::string& d) override {
        journal_->events.push_back("erro:" + m + "|" + d);
    }
    void Inicializa(const std::string& m, int max) override {
        journal_->events.push_back("init:" + m + ":" + std::to_string(max));
        max_ = max;
        pos_ = 0;
        bar_ = true;
    }
    int Position() const override { return pos_; }
    void SetPosition(int p) override {
        // The journal gets the clamped value: with a maximum of 100, setting 150 records
        // "pos:100". The inner max keeps the range valid for std::clamp if the maximum is
        // negative.
        pos_ = std::clamp(p, 0, std::max(max_, 0));
        journal_->events.push_back("pos:" + std::to_string(pos_));
    }
    int Maximum() const override { return max_; }
    void SetBarVisible(bool v) override {
        bar_ = v;
        journal_->events.push_back(std::string("bar:") + (v ? "1" : "0"));
    }
    void RepaintProgress() override {}
    void ProcessMessages() override {}

private:
    std::shared_ptr<WindowJournal> journal_;
    int pos_ = 0, max_ = 0;
    bool bar_ = true;
};

}  // namespace

std::shared_ptr<WindowJournal> InstallFakeWindows() {
    auto journal = std::make_shared<WindowJournal>();
    // The factory holds its own reference to the journal and stays installed after this returns.
    // All windows it makes write to the same journal, so windowsCreated counts them together.
    update::SetNotificationWindowFactory([journal] { return std::make_unique<FakeWindow>(journal); });
    return journal;
}

}  // namespace qb::test
