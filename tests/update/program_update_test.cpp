// The built program, started from a folder of its own with a forced update,
// against the local HTTPS server: the whole update step as a shop would see it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

TEST(ProgramUpdate, ForcedStartDownloadsVerifiesAndHandsOverTheInstaller) {
    TestHttpsServer server;
    const TestPki& pki = TestPki::Get();
    TempDir home;
    const fs::path dir = home.Path();
    const fs::path exe = dir / "QuembaBalanca";
    fs::copy_file(QB_PROGRAM_FILE, exe);

    std::ofstream(dir / "quembaBalanca.conf") << "[Integracao]\r\nUrlWebService=" << server.Origin()
                                               << "/v1\r\n[Config]\r\nIdStore=123\r\nGravaLogsExecucao=1\r\n";
    std::ofstream(dir / "quembaBalanca.deploy") << "[Deploy]\r\nApiToken=" << kTestToken << "\r\nPendoKey="
                                                 << kTestPendoKey << "\r\nTestCaFile=" << pki.caFile << "\r\n";
    Route check;
    check.body = R"({"update_timer":4,"update_available":true,"update_required":false,"update_url":")" +
                 server.Origin() + "/dl/versions/1.4.2\"}";
    server.SetRoute("/v1/stores/123/sync-update", check);
    Route installer;
    installer.bodyFile = pki.signedInstaller;
    server.SetRoute("/dl/versions/1.4.2/QuembaBalanca_Setup.exe", installer);

    // Only what the program needs from the environment: no inherited secrets.
    const std::string cache = (dir / "cache").string();
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + dir.string(), "XDG_CACHE_HOME=" + cache,
                                    "PATH=" + std::string(std::getenv("PATH"))};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exeText = exe.string(), arg = "quembaBalanca:LXU=";
    char* argv[] = {exeText.data(), arg.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exeText.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The update step ends with the hand-over; the program then goes on to
    // its main window, so it is stopped here.
    std::string log;
    for (int i = 0; i < 600 && log.find("Vai executar .bat") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = LogText(dir);
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            break;
        }
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    log = LogText(dir);

    EXPECT_NE(log.find("Verificando atualizações ..."), std::string::npos) << log;
    EXPECT_NE(log.find("TdmUpdateBalanca.DownloadFile. Url: " + server.Origin() +
                       "/dl/versions/1.4.2/QuembaBalanca_Setup.exe"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Executando (TdmUpdateBalanca.VerifyAndUpdatePrinter ApplyVersion)"), std::string::npos) << log;
    EXPECT_NE(log.find("Vai executar .bat (FTempFileUpdate TdmUpdateBalanca.VerifyAndUpdatePrinter)"),
              std::string::npos);
    EXPECT_EQ(log.find("Exception ("), std::string::npos) << log;
    EXPECT_EQ(ReadFile(fs::path(cache) / "QuembaBalanca" / "Update" / "QuembaBalanca_Setup.exe"),
              ReadFile(pki.signedInstaller));
    EXPECT_EQ(log.find(kTestToken), std::string::npos);
    EXPECT_EQ(log.find(kTestPendoKey), std::string::npos);

    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Authorization"), kTestToken);
}

}  // namespace
}  // namespace qb::test
