/*
 * Drives TdmUpdateBalanca through complete update runs against a local HTTPS server: version
 * answer, download, signature and version checks, launch. A test sets the server's routes and
 * adjusts settings or timeouts, then calls Run, which builds a new module from those members and
 * replaces the real launch with a hook that records it. Results are read from four places: the
 * window journal, the recorded launches, the server's requests and the log. These keep growing
 * when a test runs more than once, so a test that counts after a later run clears them first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/installers.h"
#include "update/dm_update_balanca.h"
#include "update_fixture.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;
using update::TdmUpdateBalanca;

// The fake window adds "msg:"; the rest is the text shown to the user, and journal entries are
// compared whole.
constexpr const char* kVerificando = "msg:Verificando atualização QuembaBalanca";
constexpr const char* kInstalando = "msg:Instalando atualização";
// A failed version check is logged under the same method name, as the last test shows, so the text
// after this prefix is what tells the two steps apart.
constexpr const char* kDownloadError = "Exception (TdmHttpRequest.GetWinServiceCurrentVersion). Message: ";

// Binary mode keeps CRLF and installer bytes as they are on disk. A file that cannot be opened
// yields an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Snapshot taken inside the launch hook, because the installer is already deleted when Run
// returns.
struct Launch {
    std::string path, parameter;
    std::string bytes;  // what lay at the path when it started
    fs::perms mode = fs::perms::none;
};

// Fixture whose members are the inputs and outputs of Run; a test changes the inputs before the
// call and reads the outputs after it.
class UpdateFlowTest : public UpdateTest {
protected:
    // The base TearDown unregisters the window factory, so nothing has to be undone here.
    void SetUp() override {
        UpdateTest::SetUp();
        journal = InstallFakeWindows();
    }

    // The API says a new version lies in folder; its installer is file.
    void OfferUpdate(const std::string& folder, const std::string& installerPath, bool chunked = false) {
        // The folder goes into the answer exactly as given, with or without a final slash, which
        // leaves joining it to the file name to the module.
        AnswerCheck(R"({"update_timer":4,"update_available":true,"update_url":")" + server->Origin() + folder + "\"}");
        Route installer;
        installer.bodyFile = installerPath;
        installer.chunked = chunked;
        std::string path = folder;
        // The route is registered with exactly one slash, so "/app/versions/1.2.3" and
        // "/app/versions/1.2.3/" both serve "/app/versions/1.2.3/QuembaBalanca_Setup.exe".
        if (path.back() != '/') path += '/';
        server->SetRoute(path + "QuembaBalanca_Setup.exe", installer);
    }

    // Performs one update and returns the module's own result. Passing false swaps only the
    // signature check for one that accepts any file, for tests about transport or size; the
    // settings, the timeouts and the launch hook stay the same.
    bool Run(bool realVerification = true) {
        TdmUpdateBalanca module(settings, clock);
        module.SetInstallerPath(installDir.Path() + "QuembaBalanca_Setup.exe");
        update::InstallerHooks hooks;
        hooks.canApply = [this] { return appliesInstallers; };
        if (realVerification) {
            // Captured by value below: the hook runs after this block has ended, when a reference
            // to this local would dangle.
            const platform::InstallerTrust trust{settings.signerSha256, settings.testCaFile, settings.signerKeySha256};
            hooks.verify = [trust](platform::InstallerFile& f, std::string& e) { return f.Verify(trust, e); };
        } else {
            hooks.verify = [](platform::InstallerFile&, std::string&) { return true; };
        }
        // Starts nothing. Contents and permissions are read at this moment, as the file does not
        // outlive the run, and returning true reports a successful start.
        hooks.launch = [this](platform::InstallerFile& f, const std::string& param) {
            launches.push_back(
                {f.Path(), param, ReadFile(f.Path()), fs::status(f.Path()).permissions() & fs::perms::mask});
            return true;
        };
        module.SetInstallerHooks(hooks);
        module.SetTimeouts(checkTimeouts, downloadTimeouts);
        const bool result = module.VerifyAndUpdatePrinter();
        // Copied out because the module is destroyed when Run returns.
        versao = module.VersaoUpdate();
        return result;
    }

    // Picks the installer requests by file name, which leaves out the version check's
    // "/v1/stores/123/sync-update".
    std::vector<std::string> DownloadTargets() const {
        std::vector<std::string> out;
        for (const auto& r : server->Requests())
            if (r.target.find("QuembaBalanca_Setup.exe") != std::string::npos) out.push_back(r.target);
        return out;
    }

    // Must stay the same path that Run hands to SetInstallerPath, or the checks for a leftover
    // file would look in the wrong place.
    std::string Installer() const { return installDir.Path() + "QuembaBalanca_Setup.exe"; }

    FakeClock clock{LocalTime(2026, 3, 2, 9, 0, 0)};
    // Dereferencing the server here is valid because gtest calls SetUpTestSuite before it
    // constructs the first fixture object.
    update::DeploymentSettings settings = TestSettings(*server);
    TempDir installDir;
    std::shared_ptr<WindowJournal> journal;
    std::vector<Launch> launches;
    std::int32_t versao = 0;
    bool appliesInstallers = true;  // the chain runs here as it does on Windows
    // Copies of the program's defaults, so a test can shorten one value and leave the others as
    // shipped.
    update::HttpTimeouts checkTimeouts = update::kCheckTimeouts;
    update::HttpTimeouts downloadTimeouts = update::kDownloadTimeouts;
};

// An empty store and "0" both count as no store, and the run has to end before the window, the
// request and even the first log line.
TEST_F(UpdateFlowTest, NoStoreMeansNothingAtAll) {
    for (const char* store : {"", "0"}) {
        Sessao.FIdStore = store;
        EXPECT_FALSE(Run());
    }
    EXPECT_EQ(journal->windowsCreated, 0);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_EQ(log->Text(), "");
}

TEST_F(UpdateFlowTest, NoUpdateShowsOnlyTheCheck) {
    // required without available installs nothing
    AnswerCheck(R"({"update_available":false,"update_required":true,"update_url":"https://x/versions/1.2.3"})");
    EXPECT_FALSE(Run());
    // The whole list is compared, so any further message or a started progress bar fails here.
    // "destroyed" at the end shows that the window is closed on this path too.
    EXPECT_EQ(journal->events, (std::vector<std::string>{kVerificando, "pos:0", "bar:0", "destroyed"}));
    EXPECT_TRUE(DownloadTargets().empty());
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(log->Contains("Verificando atualizações ..."));
}

TEST_F(UpdateFlowTest, KnownLengthDownloadFillsTheBarAndLaunchesTheSignedInstaller) {
    const TestPki& pki = TestPki::Get();
    OfferUpdate("/app/versions/1.2.3/", pki.signedInstaller);
    // The temporary stream closes at the end of the statement, so the old file is complete on disk
    // before the run has to replace it.
    std::ofstream(Installer()) << "left over from the last update";

    EXPECT_TRUE(Run());
    // The version number is the URL's "1.2.3" without its dots.
    EXPECT_EQ(versao, 123);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].path, Installer());
    EXPECT_EQ(launches[0].parameter, "/silent");
    EXPECT_EQ(launches[0].bytes, ReadFile(pki.signedInstaller));
    EXPECT_FALSE(fs::exists(Installer())) << "removed once started";

    const auto size = std::to_string(fs::file_size(pki.signedInstaller));
    const auto& e = journal->events;
    // Position of the first matching event, or the list's size when there is none, so a missing
    // event on the left side of EXPECT_LT fails the test.
    const auto at = [&](const std::string& what) { return std::find(e.begin(), e.end(), what) - e.begin(); };
    EXPECT_EQ(e.front(), kVerificando);
    // With a Content-Length the bar's maximum is the file's size in bytes, and the position has to
    // reach that same number before the install message.
    ASSERT_TRUE(journal->Has("init:Baixando atualização:" + size));
    EXPECT_TRUE(journal->Has("pos:" + size));
    EXPECT_LT(at("init:Baixando atualização:" + size), at("pos:" + size));
    EXPECT_LT(at("pos:" + size), at(kInstalando));
    EXPECT_EQ(e[at(kInstalando) + 1], "bar:0");
    EXPECT_EQ(e.back(), "destroyed");

    EXPECT_TRUE(log->Contains("TdmUpdateBalanca.DownloadFile. Url: " + server->Origin() +
                              "/app/versions/1.2.3/QuembaBalanca_Setup.exe. File Name: " + Installer()));
    EXPECT_TRUE(log->Contains("TdmUpdateBalanca.DownloadFile. Printer Dir: "));
    EXPECT_TRUE(log->Contains("Executando (TdmUpdateBalanca.VerifyAndUpdatePrinter ApplyVersion)"));
    EXPECT_TRUE(log->Contains("Vai executar .bat (FTempFileUpdate TdmUpdateBalanca.VerifyAndUpdatePrinter)"));
}

// A chunked answer carries no Content-Length, so the bar starts with maximum 0 and has nothing to
// measure progress against.
TEST_F(UpdateFlowTest, ChunkedDownloadKeepsTheBarAtZero) {
    OfferUpdate("/app/versions/1.2.3", TestPki::Get().signedInstaller, /*chunked=*/true);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(journal->Has("init:Baixando atualização:0"));
    // rfind with start 0 tests for a prefix: events other than "pos:" pass, and a position has to
    // be exactly "pos:0".
    for (const auto& ev : journal->events) EXPECT_TRUE(ev.rfind("pos:", 0) != 0 || ev == "pos:0") << ev;
    // Unlike in the known-length case, no install message is expected, although the installer is
    // launched all the same.
    EXPECT_FALSE(journal->Has(kInstalando));
    EXPECT_EQ(launches.size(), 1u);
}

TEST_F(UpdateFlowTest, ExactlyOneSlashBeforeTheInstallerName) {
    for (const char* folder : {"/app/versions/1.2.3", "/app/versions/1.2.3/"}) {
        SCOPED_TRACE(folder);
        // Without this the second pass would also see the first pass's download and the
        // one-element comparison would fail.
        server->ClearRequests();
        OfferUpdate(folder, TestPki::Get().signedInstaller);
        EXPECT_TRUE(Run(false));
        EXPECT_EQ(DownloadTargets(), (std::vector<std::string>{"/app/versions/1.2.3/QuembaBalanca_Setup.exe"}));
    }
}

TEST_F(UpdateFlowTest, DownloadSendsNoTokenAndNoContentType) {
    OfferUpdate("/app/versions/1.2.3", TestPki::Get().signedInstaller);
    Run(false);
    for (const auto& r : server->Requests()) {
        // Leaves out the version check; only the installer request is held to these header rules.
        if (r.target.find("Setup") == std::string::npos) continue;
        // Counted rather than read, since Header returns "" for an absent header and for an empty
        // one alike.
        EXPECT_EQ(r.HeaderCount("Authorization"), 0);
        EXPECT_EQ(r.HeaderCount("Content-Type"), 0);
        EXPECT_EQ(r.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    }
}

TEST_F(UpdateFlowTest, MissingInstallerIsLoggedAndNothingStarts) {
    // No route is set for the installer, so the server answers its request with 404.
    AnswerCheck(R"({"update_available":true,"update_url":")" + server->Origin() + "/app/versions/1.2.3\"}");
    EXPECT_FALSE(Run());
    EXPECT_TRUE(log->Contains(std::string(kDownloadError) + "HTTP/1.1 404 Not Found"));
    EXPECT_TRUE(launches.empty());
    EXPECT_FALSE(journal->Has(kInstalando));
    EXPECT_FALSE(fs::exists(Installer()));
}

TEST_F(UpdateFlowTest, InstallerOf2GiBOrMoreIsRefused) {
    AnswerCheck(R"({"update_available":true,"update_url":")" + server->Origin() + "/app/versions/1.2.3\"}");
    Route huge;
    huge.body = "MZ";
    huge.announcedLength = 2147483648LL;  // one past the 32-bit counts
    server->SetRoute("/app/versions/1.2.3/QuembaBalanca_Setup.exe", huge);
    // 3 GiB is 3221225472, above the announced 2147483648, so the refusal has to come from the
    // range check and not from the size limit. The ll suffix matters: 3 << 30 does not fit in a
    // 32-bit int.
    settings.maxDownloadBytes = 3ll << 30;  // a limit that would let it pass
    EXPECT_FALSE(Run(false));
    EXPECT_TRUE(log->Contains(std::string(kDownloadError) + "Range check error"));
    for (const auto& ev : journal->events) EXPECT_NE(ev.rfind("init:", 0), 0u) << ev;  // no bar for it
    EXPECT_TRUE(launches.empty());
    EXPECT_FALSE(fs::exists(Installer()));
}

// The download is written as it arrives: a file that cannot be made ends
// the step before anything is fetched.
TEST_F(UpdateFlowTest, UnwritableInstallerPathFailsBeforeTheDownload) {
    OfferUpdate("/app/versions/1.2.3", TestPki::Get().signedInstaller);
    // The subfolder keeps the directory from being empty, so a plain remove of an old file cannot
    // clear the way.
    fs::create_directories(Installer() + "/occupied");  // a folder where the file should go
    EXPECT_FALSE(Run());
    EXPECT_TRUE(log->Contains(std::string(kDownloadError) + "Não foi possível gravar o arquivo " + Installer()))
        << log->Text();
    EXPECT_TRUE(DownloadTargets().empty());
    EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateFlowTest, VersionThatIsNoNumberShowsTheErrorForSixSeconds) {
    // "1.2.3" converts to 123, but from "v1.2.3" the module gets the text 'v12', which is no
    // integer, and it stops before the download.
    AnswerCheck(R"({"update_available":true,"update_url":")" + server->Origin() + "/app/versions/v1.2.3/\"}");
    EXPECT_FALSE(Run());
    EXPECT_TRUE(journal->Has("erro:Erro ao atualizar QuembaBalanca|'v12' is not a valid integer value"));
    // The count and the elapsed time together rule out several shorter pauses that add up to six
    // seconds. Both come from the fake clock.
    EXPECT_EQ(clock.sleeps.load(), 1);  // one pause, of six seconds
    EXPECT_EQ(clock.ElapsedMs(), 6000);
    EXPECT_EQ(journal->events.back(), "destroyed");
    EXPECT_TRUE(log->Contains(
        "Exception (TdmUpdateBalanca.VerifyAndUpdatePrinter). Message: 'v12' is not a valid integer value"));
    EXPECT_TRUE(DownloadTargets().empty());
}

TEST_F(UpdateFlowTest, SilentAbortEndsQuietly) {
    // The window throws on its first message. The run must still destroy the window, but show no
    // error, make no pause and write nothing to the log.
    journal->throwAbortOnFirstMessage = true;
    AnswerCheck(R"({"update_available":true})");
    EXPECT_FALSE(Run());
    EXPECT_EQ(clock.sleeps.load(), 0);
    EXPECT_EQ(journal->events, (std::vector<std::string>{"destroyed"}));
    EXPECT_EQ(log->Text(), "");
}

// Each file is downloaded in full and refused only at the apply step, which also has to delete it.
// The launch list is not cleared between files because it must stay empty throughout.
TEST_F(UpdateFlowTest, InstallersWithoutAValidSignatureOfAListedPublisherAreNotStarted) {
    const TestPki& pki = TestPki::Get();
    for (const std::string& file :
         {pki.unsignedInstaller, pki.tamperedInstaller, pki.rogueInstaller, pki.otherSignerInstaller,
          pki.noCodeSigningInstaller, pki.paddedInstaller, pki.expiredInstaller}) {
        SCOPED_TRACE(file);
        // A new log for each file, or the refusal of the previous one would satisfy the check
        // below.
        FreshLog();
        OfferUpdate("/app/versions/1.2.3", file);
        EXPECT_FALSE(Run());
        EXPECT_TRUE(launches.empty());
        EXPECT_TRUE(log->Contains(
            "APP ERROR   - Exception (TdmUpdateBalanca.ApplyVersion). Message: Assinatura do instalador recusada"));
        EXPECT_FALSE(log->Contains("Vai executar .bat"));
        EXPECT_FALSE(fs::exists(Installer()));
    }
}

TEST_F(UpdateFlowTest, WithoutAcceptedSignersNothingIsDownloaded) {
    // Both lists have to be emptied, since one filled list is enough to accept a signer: the
    // rotation test first works with certificate fingerprints alone and later with key
    // fingerprints alone.
    settings.signerSha256.clear();
    settings.signerKeySha256.clear();
    OfferUpdate("/app/versions/1.2.3", TestPki::Get().signedInstaller);
    EXPECT_FALSE(Run());
    EXPECT_TRUE(DownloadTargets().empty());
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(
        log->Contains("APP ERROR   - Exception (TdmUpdateBalanca.DownloadNewVersion). Message: nenhum "
                      "assinante autorizado ([Deploy] SignerKeySha256 e SignerSha256 vazios)"));
}

TEST_F(UpdateFlowTest, DownloadHostsDecideWhereAnInstallerMayComeFrom) {
    struct Case {
        std::vector<std::string> hosts;
        std::string origin;  // of the update URL
        bool downloads;
        const char* logged;
    };
    const std::string port = std::to_string(server->Port());
    // An empty host list lets the download through, and otherwise one matching entry is enough.
    // The last case has a listed host but the wrong scheme, so https is required independently of
    // the list.
    const Case cases[] = {
        {{}, server->Origin(), true, ""},
        {{"localhost"}, server->Origin(), true, ""},
        {{"updates.quemba.example", "localhost"}, server->Origin(), true, ""},
        {{"updates.quemba.example"}, server->Origin(), false, "endereço de download recusado: localhost não está em"},
        // The host the client would connect to, not a look-alike in the user part.
        {{"updates.quemba.example"}, "https://updates.quemba.example@localhost:" + port, false, "não está em"},
        {{"localhost"}, "http://localhost:" + port, false, "endereço de download recusado (só https)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        FreshLog();
        server->ClearRequests();
        settings.downloadHosts = c.hosts;
        AnswerCheck(R"({"update_available":true,"update_url":")" + c.origin + "/app/versions/1.2.3\"}");
        Route installer;
        installer.bodyFile = TestPki::Get().signedInstaller;
        server->SetRoute("/app/versions/1.2.3/QuembaBalanca_Setup.exe", installer);
        EXPECT_EQ(Run(), c.downloads);
        // A refused address must not be contacted at all; noticing it after the request would be
        // too late.
        EXPECT_EQ(DownloadTargets().size(), c.downloads ? 1u : 0u);
        if (!c.downloads) {
            EXPECT_TRUE(log->Contains("APP ERROR   - Exception (TdmUpdateBalanca.DownloadNewVersion). Message: "))
                << log->Text();
            EXPECT_TRUE(log->Contains(c.logged)) << log->Text();
        }
    }
}

TEST_F(UpdateFlowTest, TheInstallerIsWrittenPrivatelyAndNotIntoAFolderOfOthers) {
    OfferUpdate("/app/versions/1.2.3", TestPki::Get().signedInstaller);
    // With no mask, a file created as 0666 would stay 0666, so 0600 can only come from the mode
    // the module sets itself. The old mask is put back because it belongs to the whole process.
    const mode_t oldMask = umask(0);
    EXPECT_TRUE(Run());
    umask(oldMask);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].mode, fs::perms::owner_read | fs::perms::owner_write) << "0600, whatever the umask";
    // Giving a folder to another user needs root. The checks above have already run by then, but
    // the test is reported as skipped.
    if (geteuid() != 0) GTEST_SKIP() << "needs another user's folder";
    launches.clear();
    const std::string shared = installDir.Path() + "shared/";
    fs::create_directories(shared);
    ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    // Built by hand because Run always installs into installDir. With a verify hook that accepts
    // everything, the folder is the only reason left to refuse.
    TdmUpdateBalanca module(settings, clock);
    module.SetInstallerPath(shared + "QuembaBalanca_Setup.exe");
    update::InstallerHooks hooks;
    hooks.canApply = [] { return true; };
    hooks.verify = [](platform::InstallerFile&, std::string&) { return true; };
    hooks.launch = [this](platform::InstallerFile& f, const std::string& param) {
        launches.push_back({f.Path(), param});
        return true;
    };
    module.SetInstallerHooks(hooks);
    EXPECT_FALSE(module.VerifyAndUpdatePrinter());
    EXPECT_TRUE(launches.empty());
    EXPECT_FALSE(fs::exists(shared + "QuembaBalanca_Setup.exe"));
    EXPECT_TRUE(log->Contains("Pasta de download recusada: ")) << log->Text();
}

TEST_F(UpdateFlowTest, TextFromTheServerCannotForgeLogLines) {
    const std::string forged = "ab12c - 02/03/2026 09:00:00.000 - APP MESSAGE - Atualizado com sucesso";
    // The answer holds real CR and LF bytes around a text shaped like a log entry with another
    // run's identifier.
    AnswerCheck("{\"update_available\":false,\"x\":\"\r\n" + forged + "\r\n\"}");
    EXPECT_FALSE(Run());
    const std::string text = log->Text();
    EXPECT_NE(text.find("Return: "), std::string::npos) << text;
    EXPECT_EQ(text.find("\n" + forged), std::string::npos) << text;
    // The line break must show up as the four visible characters \r\n, which keeps the forged text
    // inside the entry that quotes it.
    EXPECT_NE(text.find("\\r\\n" + forged), std::string::npos) << text;
    // One line per entry: every line starts with the run identifier.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.find(Sessao.Identificador + " - "), 0u) << line;
}

TEST_F(UpdateFlowTest, SecretsNeverReachTheLog) {
    // A full run with every debug line on, plus a failing one.
    OfferUpdate("/app/versions/1.2.3", TestPki::Get().signedInstaller);
    EXPECT_TRUE(Run());
    // The 401 takes the run through its error path, whose log lines could also quote the request.
    AnswerCheck("nope", 401);
    EXPECT_FALSE(Run());
    const std::string text = log->Text();
    // Proves that the debug lines were written; in an empty log the two searches below would pass
    // without showing anything.
    EXPECT_NE(text.find("GetWinServiceCurrentVersion. URL"), std::string::npos);
    EXPECT_EQ(text.find(kTestToken), std::string::npos);
    EXPECT_EQ(text.find(kTestPendoKey), std::string::npos);
}

TEST_F(UpdateFlowTest, OnlyANewerInstallerRuns) {
    const TestPki& pki = TestPki::Get();
    struct Case {
        std::string file;
        const char* version;
    };
    // Signed by the listed publisher, so only their version stops them:
    // an old installer (from before a fix, say) and the running one.
    for (const Case& c : {Case{pki.olderInstaller, "0.9.0"}, Case{pki.sameVersionInstaller, "1.0.0"}}) {
        SCOPED_TRACE(c.version);
        FreshLog();
        launches.clear();
        OfferUpdate("/app/versions/1.2.3", c.file);  // the URL's claim is not what counts
        EXPECT_FALSE(Run());
        EXPECT_TRUE(launches.empty());
        EXPECT_TRUE(log->Contains(std::string("APP ERROR   - Exception (TdmUpdateBalanca.ApplyVersion). Message: "
                                              "Instalador recusado: versão ") +
                                  c.version + " não é mais nova que a versão em uso 1.0.0"))
            << log->Text();
        EXPECT_FALSE(fs::exists(Installer()));
    }
}

TEST_F(UpdateFlowTest, NewerVersionsAreComparedPartByPart) {
    struct Case {
        std::uint16_t version[4];
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {{1, 2, 3, 0}, "1.2.2", true},  {{1, 2, 3, 9}, "1.2.3", false},  {{1, 10, 0, 0}, "1.9.9", true},
        {{0, 9, 0, 0}, "1.0.0", false}, {{2, 0, 0, 0}, "10.0.0", false}, {{1, 0, 0, 0}, "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(update::IsNewerVersion(c.version, c.current), c.newer) << c.current;
}

// The signer list in force can only be changed by an installer that it
// accepts: the vendor's next key then takes over from the current one.
TEST_F(UpdateFlowTest, AVerifiedInstallerRotatesTheSignerList) {
    const TestPki& pki = TestPki::Get();
    TempDir home;
    const std::string deploy = home.Path() + "quembaBalanca.deploy";
    // The comment line and the CRLF endings are there to show later that a rotation rewrites only
    // the signer keys and leaves the rest of the file alone.
    const std::string original = "; shop file\r\n[Deploy]\r\nApiToken=" + std::string(kTestToken) +
                                 "\r\nSignerSha256=" + pki.signerSha256 + "\r\nDownloadHosts=localhost\r\n";
    auto writeDeploy = [&] {
        std::ofstream(deploy, std::ios::binary) << original;
        chmod(deploy.c_str(), 0600);
    };
    auto loadDeploy = [&] {
        update::DeploymentSettings loaded = update::LoadDeploymentSettings(deploy);
        // The test CA is not part of the file, so it has to be set again after each load, or Run
        // would build its trust without it.
        loaded.testCaFile = TestPki::Get().caFile;
        return loaded;
    };

    // Signed by a publisher not on the list: refused, the list unchanged.
    writeDeploy();
    settings = loadDeploy();
    OfferUpdate("/app/versions/1.2.3", pki.selfRotatingInstaller);
    EXPECT_FALSE(Run());
    EXPECT_EQ(ReadFile(deploy), original);

    // Signed by the listed one: started, and its list replaces the old one.
    FreshLog();
    OfferUpdate("/app/versions/1.2.3", pki.rotatingInstaller);
    EXPECT_TRUE(Run());
    ASSERT_EQ(launches.size(), 1u);
    const update::DeploymentSettings rotated = update::LoadDeploymentSettings(deploy);
    // The PKI gives fingerprints in openssl's "AB:CD:..." form, so the expected value is
    // normalised before it is compared with the loaded one.
    EXPECT_EQ(rotated.signerKeySha256, (std::vector<std::string>{platform::NormalizeSha256(pki.otherSignerKeySha256)}));
    // The old certificate fingerprint has to go as well; left in place, it would keep the previous
    // signer accepted beside the new key.
    EXPECT_TRUE(rotated.signerSha256.empty());
    EXPECT_EQ(rotated.apiToken, kTestToken) << "the file's other keys stay";
    EXPECT_EQ(rotated.downloadHosts, (std::vector<std::string>{"localhost"}));
    EXPECT_EQ(ReadFile(deploy).rfind("; shop file\r\n[Deploy]\r\n", 0), 0u);
    EXPECT_TRUE(log->Contains("APP MESSAGE - Assinantes autorizados substituídos pelos do instalador 1.2.3"));

    // From now on the new key signs, the old one no longer does.
    settings = loadDeploy();
    launches.clear();
    // The current version is still 1.0.0 and both files are 1.2.3, so only the signer decides
    // between refusal and start.
    OfferUpdate("/app/versions/1.2.3", pki.signedInstaller);
    EXPECT_FALSE(Run());
    OfferUpdate("/app/versions/1.2.3", pki.otherSignerInstaller);
    EXPECT_TRUE(Run());
    EXPECT_EQ(launches.size(), 1u);
}

TEST_F(UpdateFlowTest, WhereInstallersDoNotRunOnlyTheNewVersionIsSaid) {
    appliesInstallers = false;
    // The URL says 1.4.2 while the file itself is 1.2.3: the logged version has to come from the
    // URL, as nothing is downloaded.
    OfferUpdate("/app/versions/1.4.2/", TestPki::Get().signedInstaller);
    EXPECT_FALSE(Run());
    EXPECT_TRUE(DownloadTargets().empty());
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(log->Contains("APP MESSAGE - Atualização 1.4.2 disponível; no Linux instale o pacote novo"));
    EXPECT_FALSE(log->Contains("APP ERROR"));
}

// 1,200 MiB sent chunked, with no length to refuse it by: the download stops
// at the deployment's limit, and what came is not kept.
TEST_F(UpdateFlowTest, AChunkedAnswerIsCutAtTheSizeLimit) {
    ASSERT_EQ(settings.maxDownloadBytes, 256ll << 20) << "the default limit";
    AnswerCheck(R"({"update_available":true,"update_url":")" + server->Origin() + "/app/versions/1.2.3\"}");
    Route huge;
    // 1200 MiB is 1258291200 bytes, below 2 GiB, so the range check stays out of it and only the
    // 256 MiB limit can end the download.
    huge.generatedBytes = 1200ll << 20;
    huge.chunked = true;
    server->SetRoute("/app/versions/1.2.3/QuembaBalanca_Setup.exe", huge);
    EXPECT_FALSE(Run(false));
    EXPECT_TRUE(log->Contains(std::string(kDownloadError) + "resposta maior que o limite de 268435456 bytes"))
        << log->Text();
    EXPECT_TRUE(launches.empty());
    EXPECT_FALSE(fs::exists(Installer()));

    // An announced length over the limit is refused before its body.
    FreshLog();
    settings.maxDownloadBytes = 1 << 20;
    Route big;
    // Not chunked, so the server announces 2097152 bytes against a limit of 1048576.
    big.generatedBytes = 2 << 20;
    server->SetRoute("/app/versions/1.2.3/QuembaBalanca_Setup.exe", big);
    EXPECT_FALSE(Run(false));
    EXPECT_TRUE(log->Contains(std::string(kDownloadError))) << log->Text();
    EXPECT_FALSE(fs::exists(Installer()));
}

// A box on the path that trickles the installer: under the stall floor
// (16 KiB/s) for the stall time, the download is abandoned. The stall time
// is shortened here; the floor is the program's own.
TEST_F(UpdateFlowTest, ATrickledDownloadIsAbandonedUnderTheStallFloor) {
    downloadTimeouts.stall = std::chrono::seconds(2);
    ASSERT_EQ(downloadTimeouts.stallFloor, 16 * 1024);
    AnswerCheck(R"({"update_available":true,"update_url":")" + server->Origin() + "/app/versions/1.2.3\"}");
    Route slow;
    // At 4096 bytes a second this 1 MiB body would take 256 seconds, so the download cannot finish
    // before the stall rule applies.
    slow.body = std::string(1 << 20, 'x');
    slow.trickleBytesPerSecond = 4096;
    server->SetRoute("/app/versions/1.2.3/QuembaBalanca_Setup.exe", slow);
    EXPECT_FALSE(Run(false));
    EXPECT_TRUE(log->Contains(std::string(kDownloadError) + "Timeout was reached: Operation too slow. Less than 16384 "
                                                            "bytes/sec transferred the last 2 seconds"))
        << log->Text();
    EXPECT_TRUE(launches.empty());
}

// The vendor API, or something pretending to be it, that takes the request
// and never answers: the check gives up at its own limit (20 s), not the
// download's.
TEST_F(UpdateFlowTest, AVersionCheckThatNeverAnswersEndsAtItsLimit) {
    // The text checked below depends on this value. The wait is a real one of about 20 seconds,
    // since the fake clock does not drive network timeouts.
    ASSERT_EQ(update::kCheckTimeouts.total, std::chrono::seconds(20));
    Route silent;
    silent.silent = true;
    server->SetRoute("/v1/stores/123/sync-update", silent);
    EXPECT_FALSE(Run(false));
    // The message goes on with the elapsed milliseconds, so ending at "200" accepts 20000 to 20099
    // and leaves room for a slightly late timer.
    EXPECT_TRUE(
        log->Contains("Exception (TdmHttpRequest.GetWinServiceCurrentVersion). Message: Timeout was reached: "
                      "Operation timed out after 200"))
        << log->Text();
}

}  // namespace
}  // namespace qb::test
