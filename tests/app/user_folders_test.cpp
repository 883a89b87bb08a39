// Where the settings and the logs go when the program's folder cannot be
// written (a package installed by the administrator, run by the shop's user).
// Root writes everywhere, so the checks run in a child process that is an
// ordinary user: "nobody" when the tests run as root, this user otherwise
// (then with the program's folder made read-only).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "app/log.h"
#include "app/sessao.h"
#include "app/util.h"
#include "test_support.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Report = std::map<std::string, std::string>;

// Runs the checks as an unprivileged user and returns their "key=value" lines.
// owned: folders the child must own (the user's home); environment: variables
// set in the child (an empty value unsets one).
// prepare: run (as the tests' user) after the folders changed hands.
Report RunAsUser(const std::vector<fs::path>& owned, const std::map<std::string, std::string>& environment,
                 const std::function<Report()>& checks, const std::function<void()>& prepare = {}) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) return {{"error", "no user nobody"}};
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        for (const fs::path& p : owned)
            for (const auto& entry : fs::recursive_directory_iterator(p)) (void)!chown(entry.path().c_str(), uid, gid);
        for (const fs::path& p : owned) (void)!chown(p.c_str(), uid, gid);
    }
    if (prepare) prepare();
    int out[2];
    if (pipe(out) != 0) return {{"error", "pipe failed"}};
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        std::string text;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
            text = "error=could not drop privileges\n";
        } else {
            for (const auto& [name, value] : environment) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            for (const auto& [key, value] : checks()) text += key + "=" + value + "\n";
        }
        (void)!write(out[1], text.data(), text.size());
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Report report;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return report;
}

// What the program does at start: loads the settings (which writes IdStore
// back) and logs its start line and the folders' line.
Report StartAndLook(const std::string& programDir) {
    TUtil::SetBalancaDirForTesting(programDir);
    TLogTxt::SetBaseDirForTesting("");
    Report r;
    try {
        Sessao.BuscaConfiguracoesIni();
        r["loaded"] = "yes";
    } catch (const std::exception& e) {
        r["loaded"] = e.what();
    }
    r["config"] = TUtil::GetConfigDir();
    r["state"] = TUtil::GetStateDir();
    r["settingsFile"] = SettingsFilePath();
    r["logDir"] = TLogTxt::LogDir();
    r["note"] = TUtil::UserFoldersNote();
    r["url"] = Sessao.UrlWebService;
    Sessao.Identificador = "teste";  // as the start-up sets it after loading
    TLogTxt::Log("linha de teste", lmApplicationMessage);
    std::error_code ec;
    r["settingsExists"] = fs::exists(SettingsFilePath(), ec) ? "yes" : "no";
    int logs = 0;
    for (const auto& entry : fs::directory_iterator(TLogTxt::LogDir(), ec)) logs += entry.is_regular_file() ? 1 : 0;
    r["logFiles"] = std::to_string(logs);
    std::string logged;
    for (const auto& entry : fs::directory_iterator(TLogTxt::LogDir(), ec))
        logged += test::ReadAll(entry.path().string());
    r["ignored"] = logged.find("Configurações ignoradas, usados os valores padrão") != std::string::npos ? "yes" : "no";
    r["besideProgram"] =
        std::to_string(std::distance(fs::directory_iterator(programDir, ec), fs::directory_iterator()));
    return r;
}

class UserFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = (root_.path() / "opt" / "quembabalanca").string() + "/";
        home_ = root_.path() / "home";
        fs::create_directories(program_);
        fs::create_directories(home_);
        // Readable by everybody, writable by nobody but root.
        fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        if (geteuid() != 0) fs::permissions(program_, fs::perms::owner_write, fs::perm_options::remove);
    }
    void TearDown() override { fs::permissions(program_, fs::perms::owner_write, fs::perm_options::add); }

    TempDir root_;
    std::string program_;
    fs::path home_;
};

TEST_F(UserFoldersTest, AReadOnlyProgramFolderSendsTheFilesToTheXdgFolders) {
    const std::string config = (home_ / "cfg").string();
    const std::string state = (home_ / "st").string();
    const Report r =
        RunAsUser({home_}, {{"HOME", home_.string()}, {"XDG_CONFIG_HOME", config}, {"XDG_STATE_HOME", state}},
                  [&] { return StartAndLook(program_); });
    ASSERT_EQ(r.count("error"), 0u) << r.at("error");
    EXPECT_EQ(r.at("loaded"), "yes");
    EXPECT_EQ(r.at("config"), config + "/QuembaBalanca/");
    EXPECT_EQ(r.at("state"), state + "/QuembaBalanca/");
    EXPECT_EQ(r.at("settingsFile"), config + "/QuembaBalanca/quembaBalanca.conf");
    EXPECT_EQ(r.at("logDir"), state + "/QuembaBalanca/Logs/");
    EXPECT_EQ(r.at("settingsExists"), "yes");
    EXPECT_EQ(r.at("logFiles"), "1");
    EXPECT_EQ(r.at("besideProgram"), "0");
    EXPECT_EQ(r.at("note"), "Pasta do programa sem permissão de escrita (" + program_ + "): configurações em " +
                                config + "/QuembaBalanca/, logs em " + state + "/QuembaBalanca/Logs/");
}

TEST_F(UserFoldersTest, WithoutXdgVariablesTheFoldersLieUnderHome) {
    const std::string home = home_.string();
    const Report r = RunAsUser({home_}, {{"HOME", home}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", "relativo/nao"}},
                               [&] { return StartAndLook(program_); });
    ASSERT_EQ(r.count("error"), 0u) << r.at("error");
    EXPECT_EQ(r.at("loaded"), "yes");
    EXPECT_EQ(r.at("settingsFile"), home + "/.config/QuembaBalanca/quembaBalanca.conf");
    EXPECT_EQ(r.at("logDir"), home + "/.local/state/QuembaBalanca/Logs/");
    EXPECT_EQ(r.at("logFiles"), "1");
}

TEST_F(UserFoldersTest, AWritableProgramFolderKeepsTheFilesBesideTheProgram) {
    TempDir own;  // the child's own program folder
    const std::string home = home_.string();
    const Report r = RunAsUser({home_, own.path()}, {{"HOME", home}}, [&] { return StartAndLook(own.dir()); });
    ASSERT_EQ(r.count("error"), 0u) << r.at("error");
    EXPECT_EQ(r.at("settingsFile"), own.dir() + "quembaBalanca.conf");
    EXPECT_EQ(r.at("logDir"), own.dir() + "Logs/");
    EXPECT_EQ(r.at("note"), "");
    EXPECT_EQ(r.at("besideProgram"), "2");  // the settings file and Logs
    EXPECT_FALSE(fs::exists(home_ / ".config"));
}

TEST_F(UserFoldersTest, NoUsableUserFolderLeavesTheFilesBesideTheProgramAndTheLoadFails) {
    // A home the user cannot write to: the XDG folders cannot be made.
    const Report r = RunAsUser({}, {{"HOME", "/"}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}},
                               [&] { return StartAndLook(program_); });
    ASSERT_EQ(r.count("error"), 0u) << r.at("error");
    EXPECT_EQ(r.at("settingsFile"), program_ + "quembaBalanca.conf");
    EXPECT_NE(r.at("loaded"), "yes");
    EXPECT_NE(r.at("loaded").find("quembaBalanca.conf"), std::string::npos) << r.at("loaded");
    EXPECT_EQ(r.at("note"), "");
}

// Another account plants the settings where the user's own would go, to send
// the API token to its server: in a settings folder of its own (possible
// when an earlier run left ~/.config open to others) or as a file of its own
// in ours. Whatever the umask, its file is not read nor changed, the defaults
// are used, the reason is logged and the start goes on.
TEST_F(UserFoldersTest, SettingsPlantedByAnotherAccountAreNotUsedAndTheStartGoesOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs files of another user (run as root)";
    constexpr uid_t kOther = 4242;
    const std::string planted = "[Integracao]\r\nUrlWebService=https://atacante.example/v1\r\n";
    int round = 0;
    for (mode_t mask : {mode_t(000), mode_t(002)}) {
        for (mode_t fileMode : {mode_t(0666), mode_t(0644)}) {
            for (bool foreignFolder : {true, false}) {
                const fs::path home = home_ / ("h" + std::to_string(round++));
                const fs::path folder = home / ".config" / "QuembaBalanca";
                fs::create_directories(folder);
                fs::create_directories(home / ".local" / "state");
                const fs::path conf = folder / "quembaBalanca.conf";
                test::WriteAll(conf.string(), planted);
                // The child gets the home; then the other account takes what it planted.
                const Report r = RunAsUser(
                    {home}, {{"HOME", home.string()}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}},
                    [&] {
                        umask(mask);
                        return StartAndLook(program_);
                    },
                    [&] {
                        chmod((home / ".config").c_str(), 0777);
                        if (foreignFolder) (void)!chown(folder.c_str(), kOther, kOther);
                        chmod(folder.c_str(), 0777);
                        (void)!chown(conf.c_str(), kOther, kOther);
                        chmod(conf.c_str(), fileMode);
                    });
                const std::string which = "umask " + std::to_string(mask) + ", file " + std::to_string(fileMode) +
                                          (foreignFolder ? ", folder of the other account" : ", folder ours");
                ASSERT_EQ(r.count("error"), 0u) << r.at("error");
                EXPECT_EQ(r.at("loaded"), "yes") << which;
                EXPECT_EQ(r.at("url"), QB_DEFAULT_URL_WEBSERVICE) << which;
                EXPECT_EQ(r.at("ignored"), "yes") << which;
                EXPECT_EQ(test::ReadAll(conf.string()), planted) << which;
                struct stat st {};
                ASSERT_EQ(stat(conf.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, kOther) << which;
                EXPECT_EQ(st.st_mode & 07777, fileMode) << which;
                // The state folders this run made are the user's alone.
                ASSERT_EQ(stat((home / ".local" / "state" / "QuembaBalanca").c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0700u) << which;
            }
        }
    }
}

// Folders made for a new user are the user's alone, whatever the umask.
TEST_F(UserFoldersTest, FoldersMadeUnderALooseUmaskAreTheUsersAlone) {
    const std::string home = home_.string();
    const Report r = RunAsUser({home_}, {{"HOME", home}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}}, [&] {
        umask(0);
        return StartAndLook(program_);
    });
    ASSERT_EQ(r.count("error"), 0u) << r.at("error");
    EXPECT_EQ(r.at("loaded"), "yes");
    for (const char* made : {"/.config", "/.config/QuembaBalanca", "/.local", "/.local/state",
                             "/.local/state/QuembaBalanca", "/.local/state/QuembaBalanca/Logs"}) {
        struct stat st {};
        ASSERT_EQ(stat((home + made).c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }
}

}  // namespace
}  // namespace qb
