// The built program, started from a folder of its own with a forced update,
// against the local HTTPS server: the whole update step as a shop would see it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "raw_http.h"
#include "test_support.h"

extern char** environ;

namespace qb::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string LogText(const fs::path& dir) {
    std::string all;
    std::error_code ec;
    if (!fs::exists(dir / "Logs", ec)) return all;
    for (const auto& e : fs::directory_iterator(dir / "Logs")) all += ReadFile(e.path());
    return all;
}

// A copy of a built program in a folder of its own, configured for store 123
// against the test server, whose update step is forced.
class UpdatingProgram {
public:
    UpdatingProgram(const std::string& program, const TestHttpsServer& server, const std::string& deployExtra) {
        fs::copy_file(program, exe());
        std::ofstream(dir() / "quembaBalanca.conf") << "[Integracao]\r\nUrlWebService=" << server.Origin()
                                                    << "/v1\r\n[Config]\r\nIdStore=123\r\nGravaLogsExecucao=1\r\n";
        std::ofstream(dir() / "quembaBalanca.deploy")
            << "[Deploy]\r\nApiToken=" << kTestToken << "\r\nPendoKey=" << kTestPendoKey
            << "\r\nTestCaFile=" << TestPki::Get().caFile << "\r\n"
            << deployExtra;
    }

    fs::path dir() const { return fs::path(home_.Path()); }
    fs::path exe() const { return dir() / "QuembaBalanca"; }
    fs::path cache() const { return dir() / "cache"; }

    // Runs the program until the log shows `until` (or 30 s), then stops it;
    // the whole log. Only what the program needs from the environment, plus
    // extraEnv: no inherited secrets.
    // whileRunning, when given, runs once the log shows `until`, before the stop.
    std::string RunUntil(const std::string& until, std::vector<std::string> extraEnv = {},
                         const std::function<void()>& whileRunning = {}) {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + dir().string(),
                                        "XDG_CACHE_HOME=" + cache().string(),
                                        "PATH=" + std::string(std::getenv("PATH"))};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exeText = exe().string(), arg = "quembaBalanca:LXU=";
        char* argv[] = {exeText.data(), arg.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, exeText.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {};

        // The update step ends before the main window; the program then goes
        // on running, so it is stopped here.
        std::string log;
        for (int i = 0; i < 600 && log.find(until) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            log = LogText(dir());
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = 0;
                break;
            }
        }
        if (pid > 0 && whileRunning && log.find(until) != std::string::npos) whileRunning();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return LogText(dir());
    }

private:
    TempDir home_;
};

Route CheckAnswer(const TestHttpsServer& server) {
    Route check;
    check.body = R"({"update_timer":4,"update_available":true,"update_required":false,"update_url":")" +
                 server.Origin() + "/dl/versions/1.4.2\"}";
    return check;
}

// Here the system's packages update the program: offered a new version, the
// built program says so in one line and fetches no installer (the download
// and its checks run under Windows, and in the in-process tests here).
TEST(ProgramUpdate, ForcedStartNamesTheNewVersionAndFetchesNoInstaller) {
    if (!QB_TEST_TRUST_PROGRAM) GTEST_SKIP() << "this build ignores the test CA (QB_TEST_TRUST off)";
    TestHttpsServer server;
    const TestPki& pki = TestPki::Get();
    server.SetRoute("/v1/stores/123/sync-update", CheckAnswer(server));
    Route installer;
    installer.bodyFile = pki.signedInstaller;
    server.SetRoute("/dl/versions/1.4.2/QuembaBalanca_Setup.exe", installer);

    UpdatingProgram program(
        QB_PROGRAM_FILE, server,
        "SignerKeySha256=" + pki.signerKeySha256 + "\r\nDownloadHosts=updates.example,LocalHost\r\n");
    const std::string log = program.RunUntil("disponível; no Linux instale o pacote novo");

    EXPECT_NE(log.find("Verificando atualizações ..."), std::string::npos) << log;
    EXPECT_NE(log.find("APP MESSAGE - Atualização 1.4.2 disponível; no Linux instale o pacote novo"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("TdmUpdateBalanca.DownloadFile"), std::string::npos) << log;
    EXPECT_EQ(log.find("Vai executar .bat"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception ("), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(program.cache() / "QuembaBalanca" / "Update" / "QuembaBalanca_Setup.exe"));
    EXPECT_EQ(log.find(kTestToken), std::string::npos);
    EXPECT_EQ(log.find(kTestPendoKey), std::string::npos);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << "the check only";
    EXPECT_EQ(requests[0].Header("Authorization"), kTestToken);
}

// One weight request to the program's own port: the body, or "" when nothing
// answered (the endpoint is not up).
std::string AskWeight() {
    const qb::test::RawReply reply = qb::test::Request(7473, "GET", "/request-weight");
    return reply.received ? reply.body : std::string();
}

// A vendor host that takes the version request and never answers: the till
// weighs all the same, from the start, while the check waits in the
// background with its notice on screen.
TEST(ProgramUpdate, AVendorHostThatNeverAnswersDoesNotKeepTheEndpointDown) {
    if (!QB_TEST_TRUST_PROGRAM) GTEST_SKIP() << "this build ignores the test CA (QB_TEST_TRUST off)";
    TestHttpsServer server;
    Route blackHole;
    blackHole.silent = true;
    server.SetRoute("/v1/stores/123/sync-update", blackHole);
    UpdatingProgram program(QB_PROGRAM_FILE, server, "SignerKeySha256=" + TestPki::Get().signerKeySha256 + "\r\n");

    std::string weight;
    const std::string log = program.RunUntil("Verificando atualizações ...", {}, [&] {
        // the check is under way and will not end for another 20 s
        for (int i = 0; i < 40 && weight.empty(); ++i) {
            weight = AskWeight();
            if (weight.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    EXPECT_NE(weight.find("\"peso\""), std::string::npos) << "the endpoint was not up during the check\n" << log;
    EXPECT_EQ(server.Requests().size(), 1u) << "the check was sent and is still waiting";
    EXPECT_EQ(log.find("Atualização 1.4.2"), std::string::npos);
}

// The probe of a test CA planted through the environment or the deployment
// file: a program built without QB_TEST_TRUST refuses the test server's
// certificate, so the server never even sees the request with the token.
TEST(ProgramUpdate, ADefaultBuildIgnoresTheTestCa) {
    TestHttpsServer server;
    server.SetRoute("/v1/stores/123/sync-update", CheckAnswer(server));
    UpdatingProgram program(QB_DEFAULT_TRUST_PROGRAM_FILE, server,
                            "SignerSha256=" + TestPki::Get().signerSha256 + "\r\n");
    const std::string log = program.RunUntil("Exception (TdmHttpRequest.GetWinServiceCurrentVersion)",
                                             {"QUEMBA_TEST_CA_FILE=" + TestPki::Get().caFile});

    EXPECT_NE(log.find("APP WARNING - Configuração de teste ignorada: QUEMBA_TEST_CA_FILE / [Deploy] TestCaFile"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("APP ERROR   - Exception (TdmHttpRequest.GetWinServiceCurrentVersion). Message: SSL"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Vai executar .bat"), std::string::npos) << log;
    EXPECT_TRUE(server.Requests().empty()) << "the token reached the server";
}

}  // namespace
}  // namespace qb::test
