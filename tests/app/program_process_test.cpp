// The built program run as a process from a folder of its own: what it
// writes beside itself, the single-instance rules, the argument, and the
// links that later starts hand over while a till keeps asking for the weight.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <atomic>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "app/format.h"
#include "app/ini_file.h"
#include "app/sessao.h"
#include "app/util.h"
#include "platform/named_mutex.h"
#include "local_tcp_host.h"
#include "raw_http.h"
#include "sim_client.h"
#include "test_support.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// True once the process handles SIGTERM itself (the program's orderly end is
// in place), from the caught-signal mask in /proc/<pid>/status.
bool CatchesEndSignal(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// A copy of the program in a fresh folder, started and stopped by the test.
class Program {
public:
    Program() {
        exe_ = folder_.file("QuembaBalanca");
        std::filesystem::copy_file(QB_PROGRAM_PATH, exe_);
    }
    ~Program() { Stop(); }

    // Starts one more process of this copy; returns its id.
    pid_t Start(const std::vector<std::string>& args = {}) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Headless, with the fixed C regional forms.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QT_QPA_PLATFORM");
            setenv("LC_ALL", "C", 1);
            const int err = open(stderrFile().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(err, 2);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            std::vector<char*> argv{exe_.data()};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe_.c_str(), argv.data());
            _exit(127);
        }
        if (pid > 0) running_.push_back(pid);
        return pid;
    }
    // Wait status once the process ended; nullopt while it still runs.
    std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit) {
        std::optional<int> status;
        WaitUntil(
            [&] {
                int s = 0;
                if (waitpid(pid, &s, WNOHANG) == pid) status = s;
                return status.has_value();
            },
            limit);
        if (status) std::erase(running_, pid);
        return status;
    }
    void Stop() {
        for (pid_t pid : running_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        running_.clear();
    }

    // Settings for a Filizola on the given port, the update check just done.
    void ConfigureScale(const std::string& port) {
        IniFile ini(conf());
        ini.WriteDateTime("Config", "DataUltimaAtualizacao",
                          std::chrono::floor<std::chrono::seconds>(SystemClock().Now()));
        ini.WriteString("Balanca", "ModeloBalanca", "Filizola");
        ini.WriteString("Balanca", "PortaSerialBalanca", port);
        ini.WriteString("Balanca", "TimeOutBalanca", "2");
    }
    std::string conf() const { return folder_.file(NOME_INI_CONF); }
    // Every log line the run wrote (all day files, in case midnight passes).
    std::string Log() const {
        std::string all;
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(folder_.path() / "Logs", ec))
            all += test::ReadAll(f.path().string());
        return all;
    }
    std::size_t StartLines() const {
        const std::string log = Log();
        std::size_t n = 0;
        for (auto at = log.find("QuembaBalanca Iniciado"); at != std::string::npos;
             at = log.find("QuembaBalanca Iniciado", at + 1))
            ++n;
        return n;
    }
    bool WaitStartLines(std::size_t n) {
        return WaitUntil([&] { return StartLines() >= n; }, 20s);
    }
    std::string stderrText() const { return test::ReadAll(stderrFile()); }
    const test::TempDir& folder() const { return folder_; }

private:
    std::string stderrFile() const { return outside_.file("stderr.txt"); }

    test::TempDir folder_, outside_;
    std::string exe_;
    std::vector<pid_t> running_;
};

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() { SetRegionalForTesting({'.', ',', '/', ':', "dd/mm/yyyy", "hh:nn:ss"}); }
    ~ProgramTest() override { ResetRegionalForTesting(); }
};

TEST_F(ProgramTest, FirstStartWritesSettingsAndTheStartLine) {
    Program p;
    const DateTime before = std::chrono::floor<std::chrono::seconds>(SystemClock().Now());
    const pid_t pid = p.Start();
    ASSERT_TRUE(p.WaitStartLines(1)) << p.stderrText();
    ASSERT_TRUE(
        WaitUntil([&] { return test::ReadAll(p.conf()).find("DataUltimaAtualizacao") != std::string::npos; }, 20s));

    const std::regex line(
        "([A-Za-z0-9]{5}) - \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} - APP MESSAGE - "
        "QuembaBalanca Iniciado - Versão: " QB_PROJECT_VERSION "\\. Identificador ([A-Za-z0-9]{5})\r\n");
    std::smatch m;
    const std::string log = p.Log();
    ASSERT_TRUE(std::regex_search(log, m, line)) << log;
    EXPECT_EQ(m.position(0), 0) << "the start line is the run's first";
    EXPECT_EQ(m[1], m[2]);

    IniFile ini(p.conf());
    EXPECT_EQ(ini.ReadString("Config", "IdStore", ""), "0");
    // No settings file: the update was due and its time was recorded.
    const DateTime recorded = ini.ReadDateTime("Config", "DataUltimaAtualizacao", DateTime{});
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, SystemClock().Now());
    EXPECT_FALSE(p.WaitExit(pid, 300ms).has_value()) << "the program ended instead of running its window";
}

// A start as root only reads the deployment file the package guide installs
// (root:dialout 0640): its mode and owner stay, or the shop's users could no
// longer read it.
TEST_F(ProgramTest, ARootStartLeavesTheDeploymentFilesModeAndOwnerAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a start as root";
    Program p;
    constexpr gid_t kShopGroup = 20;  // dialout on Debian
    const std::string deploy = p.folder().file("quembaBalanca.deploy");
    test::WriteAll(deploy, "[Deploy]\nApiToken=" + std::string(64, 'a') + "\n");
    ASSERT_EQ(chown(deploy.c_str(), 0, kShopGroup), 0);
    ASSERT_EQ(chmod(deploy.c_str(), 0640), 0);
    // A store and an address that refuses at once: the update step reads the
    // deployment file, checks and logs its failure.
    test::WriteAll(p.conf(), "[Config]\r\nIdStore=123\r\n[Integracao]\r\nUrlWebService=https://127.0.0.1:1/v1\r\n");
    p.Start();
    ASSERT_TRUE(WaitUntil(
        [&] { return p.Log().find("Exception (TdmHttpRequest.GetWinServiceCurrentVersion)") != std::string::npos; },
        60s))
        << p.Log() << p.stderrText();
    struct stat st {};
    ASSERT_EQ(stat(deploy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kShopGroup);
    EXPECT_EQ(p.Log().find("Configuração de implantação ignorada"), std::string::npos) << p.Log();
}

// The weight endpoint's answer to one request; "" while nothing answers.
std::string RequestWeight() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(7473);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /request-weight HTTP/1.1\r\nHost: 127.0.0.1:7473\r\nConnection: close\r\n\r\n";
        if (write(fd, request.data(), request.size()) == ssize_t(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(n));
        }
    }
    close(fd);
    return answer;
}

// Settings planted by another account (a file of its own, writable by others
// or not, made under a loose umask) are not read nor changed: the program
// starts with the defaults, says why, and serves the weight endpoint.
TEST_F(ProgramTest, SettingsOfAnotherAccountAreIgnoredAndTheProgramServes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs files of another user (run as root)";
    constexpr uid_t kOther = 4242;
    const std::string planted =
        "[Integracao]\r\nUrlWebService=https://atacante.example/v1\r\n"
        "[Config]\r\nIdStore=666\r\n";
    for (mode_t mask : {mode_t(000), mode_t(002)}) {
        for (mode_t mode : {mode_t(0666), mode_t(0644)}) {
            SCOPED_TRACE("umask " + std::to_string(mask) + ", file " + std::to_string(mode));
            Program p;
            test::WriteAll(p.conf(), planted);
            ASSERT_EQ(chown(p.conf().c_str(), kOther, kOther), 0);
            ASSERT_EQ(chmod(p.conf().c_str(), mode), 0);
            const mode_t old = umask(mask);
            const pid_t pid = p.Start();
            umask(old);
            ASSERT_TRUE(p.WaitStartLines(1)) << p.stderrText();
            std::string answer;
            ASSERT_TRUE(WaitUntil([&] { return !(answer = RequestWeight()).empty(); }, 30s)) << p.Log();
            EXPECT_NE(answer.find("\"peso\""), std::string::npos) << answer;
            EXPECT_NE(p.Log().find("Configurações ignoradas, usados os valores padrão: " + p.conf()), std::string::npos)
                << p.Log();
            EXPECT_EQ(test::ReadAll(p.conf()), planted);
            struct stat st {};
            ASSERT_EQ(stat(p.conf().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kOther);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_FALSE(p.WaitExit(pid, 0ms).has_value()) << "the program ended";
            p.Stop();
        }
    }
}

TEST_F(ProgramTest, HeldMutexEndsTheProgramSilently) {
    // Per user: the name carries the user id.
    static const std::string name = platform::NamedMutexSystemName("Quemba - Balanca");
    sem_t* sem = sem_open(name.c_str(), O_CREAT, 0600, 1);
    ASSERT_NE(sem, SEM_FAILED);
    struct Release {
        sem_t* s;
        ~Release() {
            sem_close(s);
            sem_unlink(name.c_str());
        }
    } release{sem};

    Program p;
    const auto status = p.WaitExit(p.Start({"quembaBalanca:LXU="}), 20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(p.folder().path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"QuembaBalanca"}) << "the program wrote beside itself";
    // Nothing in the log, but whoever started it is told why it ended.
    EXPECT_NE(p.stderrText().find("\"" + name + "\" existe (outra cópia em execução); encerrando."), std::string::npos)
        << p.stderrText();
}

TEST_F(ProgramTest, SecondCopyEndsTheFirstTheOrderlyWay) {
    Program p;
    const pid_t first = p.Start();
    ASSERT_TRUE(p.WaitStartLines(1)) << p.stderrText();
    ASSERT_TRUE(WaitUntil([&] { return CatchesEndSignal(first); }, 20s));
    // Same folder, so both start lines land in one log.
    const pid_t second = p.Start();
    const auto status = p.WaitExit(first, 30s);
    ASSERT_TRUE(status.has_value()) << "the first copy is still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "not ended the orderly way: " << *status;
    ASSERT_TRUE(p.WaitStartLines(2));
    EXPECT_FALSE(p.WaitExit(second, 300ms).has_value()) << "the newer copy ended too";

    const std::regex id("APP MESSAGE - QuembaBalanca Iniciado - Versão: [0-9.]*\\. Identificador ([A-Za-z0-9]{5})");
    const std::string log = p.Log();
    std::vector<std::string> ids;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), id); it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1]);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(ProgramTest, OnlyThePrefixedPayloadInTheFirstArgumentForcesTheUpdateStep) {
    struct Case {
        std::vector<std::string> args;
        bool forced;
    } cases[] = {
        {{}, false},
        {{"quembaBalanca:LXU="}, true},
        {{"LXU="}, true},
        {{"quembaBalanca:"}, false},
        {{"quembabalanca:LXU="}, true},  // as a browser hands the link over
        {{"quembaBalanca:LXY="}, false},
        {{"outro", "LXU="}, false},  // only the first argument counts
    };
    for (const auto& c : cases) {
        Program p;
        // The last update a minute ago: not due by time.
        const DateTime last = std::chrono::floor<std::chrono::seconds>(SystemClock().Now()) - 1min;
        IniFile(p.conf()).WriteDateTime("Config", "DataUltimaAtualizacao", last);
        const std::string stored = IniFile(p.conf()).ReadString("Config", "DataUltimaAtualizacao", "");
        p.Start(c.args);
        ASSERT_TRUE(p.WaitStartLines(1)) << p.stderrText();
        auto changed = [&] { return IniFile(p.conf()).ReadString("Config", "DataUltimaAtualizacao", "") != stored; };
        // The update time is written right after the start line when the step runs.
        EXPECT_EQ(WaitUntil(changed, c.forced ? 20s : 2s), c.forced) << (c.args.empty() ? "(no argument)" : c.args[0]);
        p.Stop();
    }
}

// What a till saw: every request either weighed, refused at connect, or
// left without a reply.
struct TillTally {
    int asked = 0, weighed = 0, refused = 0, unanswered = 0;
    std::string odd;  // replies other than the weight
};

TillTally AskOnce(TillTally t, const std::string& weight) {
    ++t.asked;
    test::ClientSocket socket("127.0.0.1", 7473);
    if (!socket.Connected()) {
        ++t.refused;
        return t;
    }
    const test::RawReply reply = socket.Send("GET /request-weight HTTP/1.1\r\nHost: localhost:7473\r\n\r\n")
                                     ? socket.ReadReply()
                                     : test::RawReply{};
    if (!reply.received)
        ++t.unanswered;
    else if (reply.body == weight)
        ++t.weighed;
    else
        t.odd += reply.body + "\n";
    return t;
}

// A till asking every 0.25 s (one request at a time, as a POS page does), on
// a thread of its own, until stopped.
class Till {
public:
    explicit Till(std::string weight) : weight_(std::move(weight)), thread_([this] { Run(); }) {}
    ~Till() { Stop(); }
    TillTally Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return tally_;
    }

private:
    void Run() {
        // a request starts every 0.25 s, or at once when the last reply took longer
        for (auto next = std::chrono::steady_clock::now(); !stop_; next += 250ms) {
            std::this_thread::sleep_until(next);  // the POS page's pace, not a wait for anything
            tally_ = AskOnce(tally_, weight_);
        }
    }
    std::string weight_;
    std::atomic<bool> stop_{false};
    TillTally tally_;
    std::thread thread_;
};

// Ten links in 30 s while the till asks every 0.25 s: each later start hands
// its link to the running copy and ends; the copy checks once and never stops
// serving.
TEST_F(ProgramTest, LinksAreHandedToTheRunningCopyWithoutAnOutage) {
    test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    const std::string weight = R"({"peso":"1.5"})";
    // the vendor's host as far as the count of version checks goes (each one fails)
    test::SilentHost vendor(test::SilentHost::Mode::CloseAtOnce);
    Program p;
    p.ConfigureScale(sim.Path());
    IniFile(p.conf()).WriteString("Integracao", "UrlWebService",
                                  "https://127.0.0.1:" + std::to_string(vendor.Port()) + "/v1");
    IniFile(p.conf()).WriteString("Config", "IdStore", "123");  // a store the check runs for
    const pid_t running = p.Start();
    ASSERT_TRUE(WaitUntil([&] { return AskOnce({}, weight).weighed == 1; }, 30s)) << p.stderrText();

    Till till(weight);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_until(start + i * 3s);  // the links' pace
        const auto status = p.WaitExit(p.Start({"quembaBalanca:LXU="}), 20s);
        ASSERT_TRUE(status.has_value()) << "link " << i << " still running";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
    const TillTally t = till.Stop();

    EXPECT_EQ(t.refused, 0) << "of " << t.asked;
    EXPECT_EQ(t.unanswered, 0) << "of " << t.asked;
    EXPECT_EQ(t.weighed, t.asked) << t.odd;
    EXPECT_FALSE(p.WaitExit(running, 0ms).has_value()) << "the running copy ended";
    // one forced check for the ten links, and no start but the first
    EXPECT_TRUE(WaitUntil([&] { return vendor.Connections() >= 1; }, 20s));
    EXPECT_EQ(vendor.Connections(), 1);
    const std::string log = p.Log();
    EXPECT_EQ(p.StartLines(), 1u) << log;
    EXPECT_NE(log.find("Link recebido de uma nova cópia: verificação de atualização pedida"), std::string::npos) << log;
    EXPECT_NE(log.find("verificação de atualização feita há menos de uma hora; não repetida"), std::string::npos)
        << log;
    RecordProperty("till_requests", t.asked);
}

// A start without an argument ends the running copy the orderly way: the
// reading in hand is answered before the copy goes, and the new copy serves.
TEST_F(ProgramTest, APlainStartLetsTheRunningCopyAnswerTheReadingInHand) {
    test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    const std::string weight = R"({"peso":"1.5"})";
    Program p;
    p.ConfigureScale(sim.Path());
    const pid_t first = p.Start();
    ASSERT_TRUE(WaitUntil([&] { return AskOnce({}, weight).weighed == 1 && CatchesEndSignal(first); }, 30s))
        << p.stderrText();

    sim.Set("delay 1500");
    const long long before = sim.Count();
    auto inHand = std::async(std::launch::async, [&] { return AskOnce({}, weight); });
    ASSERT_TRUE(WaitUntil([&] { return sim.Count() > before; }, 20s)) << "the reading never reached the scale";
    const pid_t second = p.Start();

    const auto status = p.WaitExit(first, 30s);
    ASSERT_TRUE(status.has_value()) << "the first copy is still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "not ended the orderly way: " << *status;
    const TillTally t = inHand.get();
    EXPECT_EQ(t.weighed, 1) << "refused " << t.refused << ", unanswered " << t.unanswered << ", " << t.odd;

    sim.Set("delay 0");
    EXPECT_TRUE(WaitUntil([&] { return AskOnce({}, weight).weighed == 1; }, 30s)) << "the new copy does not serve";
    EXPECT_FALSE(p.WaitExit(second, 0ms).has_value());
}

// The vendor's host takes the start's version check and never answers: the
// end asked by the system does not wait for it beyond its short grace.
TEST_F(ProgramTest, AHostThatNeverAnswersDoesNotHoldTheEnd) {
    test::ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    test::SilentHost vendor(test::SilentHost::Mode::Hold);
    Program p;
    p.ConfigureScale(sim.Path());
    IniFile ini(p.conf());
    ini.WriteString("Integracao", "UrlWebService", "https://" + vendor.HostPort() + "/v1");
    ini.WriteString("Config", "IdStore", "123");
    // the check is due
    ini.WriteDateTime("Config", "DataUltimaAtualizacao",
                      std::chrono::floor<std::chrono::seconds>(SystemClock().Now()) - 5h);
    const pid_t running = p.Start();
    ASSERT_TRUE(WaitUntil([&] { return vendor.Connections() == 1 && CatchesEndSignal(running); }, 30s))
        << p.stderrText();
    EXPECT_EQ(AskOnce({}, R"({"peso":"1.5"})").weighed, 1) << "no weight while the check hangs";

    kill(running, SIGTERM);
    // the reading time-out (2 s) + 2 s for the endpoint + 2 s of grace, with room for a loaded machine
    const auto status = p.WaitExit(running, 30s);
    ASSERT_TRUE(status.has_value()) << "still running while the host holds the check";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_NE(p.Log().find("QuembaBalanca - Encerrado com uma chamada de rede em andamento"), std::string::npos)
        << p.Log();
}

TEST_F(ProgramTest, UnwritableSettingsEndTheStartWithExitCode1) {
    Program p;
    std::filesystem::create_directory(p.conf());  // the settings file is a folder
    const auto status = p.WaitExit(p.Start(), 20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_NE(p.stderrText().find(NOME_INI_CONF), std::string::npos) << p.stderrText();
}

TEST(GetFileVersion, ReadsTheBuiltProgramAndNothingElse) {
    EXPECT_EQ(TUtil::GetFileVersion(QB_PROGRAM_PATH), QB_PROJECT_VERSION);
    test::TempDir dir;
    test::WriteAll(dir.file("texto.exe"), "not a program");
    EXPECT_EQ(TUtil::GetFileVersion(dir.file("texto.exe")), "");
    EXPECT_EQ(TUtil::GetFileVersion(dir.file("absent")), "");
    EXPECT_EQ(TUtil::GetFileVersion("/proc/self/exe"), "");  // this test has no version record
}

}  // namespace
}  // namespace qb
