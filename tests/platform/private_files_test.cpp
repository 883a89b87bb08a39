// The folder and files that only this user may touch: where installers are
// downloaded to, and the deployment settings.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/test_support.h"
#include "platform/own_files.h"
#include "platform/user_folders.h"

namespace qb::platform {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

TEST(UserCacheFolder, NeverASharedTemporaryFolder) {
    const std::string xdg = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CACHE_HOME", "/var/cache/qb-user", 1);
    EXPECT_EQ(UserCacheFolder(), "/var/cache/qb-user");
    setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not a place: ignored
    setenv("HOME", "/home/loja", 1);
    EXPECT_EQ(UserCacheFolder(), "/home/loja/.cache");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    // No variables at all: the account's own home, never /tmp.
    const std::string fallback = UserCacheFolder();
    EXPECT_EQ(fallback.rfind("/tmp", 0), std::string::npos) << fallback;
    EXPECT_TRUE(fallback.empty() || fallback.size() > 7) << fallback;
    if (!xdg.empty()) setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

TEST(PrivateFolder, CreatesEveryFolderBelowTheBaseWithMode0700) {
    test::TempDir dir;
    ScopedUmask open(0);
    PrivateFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Open(dir.dir(), {"cache", "QuembaBalanca", "Update"}, error)) << error;
    EXPECT_EQ(ModeOf(dir.file("cache")), 0700u);
    EXPECT_EQ(ModeOf(dir.file("cache/QuembaBalanca")), 0700u);
    EXPECT_EQ(ModeOf(dir.file("cache/QuembaBalanca/Update")), 0700u);
    // An earlier version's folder, left open to others, is closed.
    chmod(dir.file("cache/QuembaBalanca").c_str(), 0777);
    PrivateFolder again;
    ASSERT_TRUE(again.Open(dir.dir(), {"cache", "QuembaBalanca", "Update"}, error)) << error;
    EXPECT_EQ(ModeOf(dir.file("cache/QuembaBalanca")), 0700u);
    EXPECT_FALSE(again.Open("relative/cache", {"Update"}, error));
}

// A home reached through a link (/home -> /var/home): the base is resolved
// once and everything below works.
TEST(PrivateFolder, ABaseReachedThroughALinkWorks) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("var-home"));
    std::filesystem::create_directory_symlink(dir.file("var-home"), dir.file("home"));
    PrivateFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Open(dir.file("home"), {"QuembaBalanca", "Update"}, error)) << error;
    EXPECT_EQ(folder.Path(), std::filesystem::canonical(dir.file("var-home")).string() + "/QuembaBalanca/Update");
    ASSERT_TRUE(folder.Create("setup.exe", error)) << error;
    ASSERT_TRUE(folder.Write("MZ", 2, error)) << error;
    ASSERT_TRUE(folder.Finish(error)) << error;
    EXPECT_EQ(test::ReadAll(dir.file("var-home/QuembaBalanca/Update/setup.exe")), "MZ");
}

TEST(PrivateFolder, RefusesLinksBelowTheBaseAndFoldersOthersCanChange) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("elsewhere"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("QuembaBalanca"));
    PrivateFolder folder;
    std::string error;
    EXPECT_FALSE(folder.Open(dir.dir(), {"QuembaBalanca", "Update"}, error));
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere/Update")));
    if (geteuid() != 0) GTEST_SKIP() << "needs another user's folders";
    // Another user's folder on the way, even one open only to its owner.
    std::filesystem::remove(dir.file("QuembaBalanca"));
    std::filesystem::create_directory(dir.file("QuembaBalanca"));
    chmod(dir.file("QuembaBalanca").c_str(), 0700);
    ASSERT_EQ(chown(dir.file("QuembaBalanca").c_str(), 65534, 65534), 0);
    error.clear();
    EXPECT_FALSE(folder.Open(dir.dir(), {"QuembaBalanca", "Update"}, error));
    EXPECT_NE(error.find("pertence a outro usuário"), std::string::npos) << error;
    // A base of another user that anybody may write to (a parent the program
    // does not make is still looked at).
    std::filesystem::create_directory(dir.file("shared"));
    chmod(dir.file("shared").c_str(), 0777);
    ASSERT_EQ(chown(dir.file("shared").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(folder.Open(dir.file("shared"), {"QuembaBalanca"}, error));
    EXPECT_FALSE(std::filesystem::exists(dir.file("shared/QuembaBalanca")));
}

TEST(PrivateFolder, FilesAreMadeInTheHeldFolderMode0600AndNeverThroughALink) {
    test::TempDir dir;
    ScopedUmask open(0);
    PrivateFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Open(dir.dir(), {"Update"}, error)) << error;
    ASSERT_TRUE(folder.Create("setup.exe", error)) << error;
    ASSERT_TRUE(folder.Write("MZ one", 6, error)) << error;
    ASSERT_TRUE(folder.Finish(error)) << error;
    EXPECT_EQ(test::ReadAll(dir.file("Update/setup.exe")), "MZ one");
    EXPECT_EQ(ModeOf(dir.file("Update/setup.exe")), 0600u);
    // A link planted at the name: the link goes, its target stays untouched.
    const std::string victim = dir.file("victim");
    test::WriteAll(victim, "keep");
    std::filesystem::remove(dir.file("Update/setup.exe"));
    std::filesystem::create_symlink(victim, dir.file("Update/setup.exe"));
    ASSERT_TRUE(folder.Create("setup.exe", error)) << error;
    ASSERT_TRUE(folder.Write("MZ two", 6, error)) << error;
    ASSERT_TRUE(folder.Finish(error)) << error;
    EXPECT_EQ(test::ReadAll(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("Update/setup.exe")));
    // The folder is never looked up by name again: moved away and replaced by
    // another, the files still go to (and are removed from) the held one.
    std::filesystem::rename(dir.file("Update"), dir.file("moved"));
    std::filesystem::create_directory(dir.file("Update"));
    ASSERT_TRUE(folder.Create("next.exe", error)) << error;
    ASSERT_TRUE(folder.Finish(error)) << error;
    EXPECT_TRUE(std::filesystem::exists(dir.file("moved/next.exe")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Update/next.exe")));
    EXPECT_TRUE(folder.Remove("setup.exe"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("moved/setup.exe")));
}

TEST(CheckPrivateFile, OnlyAFileNoOneElseCanWriteIsTrusted) {
    test::TempDir dir;
    const std::string path = dir.file("quembaBalanca.deploy");
    std::string error;
    EXPECT_TRUE(CheckPrivateFile(path, error)) << "a missing file passes: " << error;
    test::WriteAll(path, "[Deploy]\n");
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(CheckPrivateFile(path, error)) << error;
    EXPECT_EQ(ModeOf(path), 0644u) << "a file the program only reads keeps its mode";
    for (mode_t loose : {mode_t(0620), mode_t(0602), mode_t(0666)}) {
        chmod(path.c_str(), loose);
        EXPECT_FALSE(CheckPrivateFile(path, error)) << std::oct << loose;
    }
    chmod(path.c_str(), 0600);
    const std::string link = dir.file("link.deploy");
    std::filesystem::create_symlink(path, link);
    EXPECT_FALSE(CheckPrivateFile(link, error));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(CheckPrivateFile(path, error));
    }
}

// The deployment file as the package guide installs it: the administrator's,
// readable by the shop's group. Read (by root too), it keeps its mode and
// owner: a start as root must not lock the shop's users out of it.
TEST(ReadOwnFile, ReadsASharedAdministratorsFileAndLeavesItsModeAndOwnerAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of root's with another group (run as root)";
    test::TempDir dir;
    const std::string path = dir.file("quembaBalanca.deploy");
    test::WriteAll(path, "[Deploy]\nApiToken=x\n");
    constexpr gid_t kShopGroup = 20;  // dialout on Debian
    ASSERT_EQ(chown(path.c_str(), 0, kShopGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string bytes, error;
    EXPECT_EQ(ReadOwnFile(path, bytes, error), OwnFileRead::Read) << error;
    EXPECT_EQ(bytes, "[Deploy]\nApiToken=x\n");
    EXPECT_TRUE(CheckPrivateFile(path, error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kShopGroup);
}

// Settings another account could have written steer nothing: a link, a
// folder, another user's file, one the group or others may write to.
TEST(ReadOwnFile, RefusesWhatAnotherAccountCouldHaveWritten) {
    test::TempDir dir;
    const std::string path = dir.file("quembaBalanca.conf");
    std::string bytes, error;
    EXPECT_EQ(ReadOwnFile(path, bytes, error), OwnFileRead::Missing);
    test::WriteAll(path, "[Config]\nIdStore=1\n");
    for (mode_t loose : {mode_t(0664), mode_t(0646), mode_t(0666)}) {
        chmod(path.c_str(), loose);
        EXPECT_EQ(ReadOwnFile(path, bytes, error), OwnFileRead::Refused) << std::oct << loose;
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(ModeOf(path), loose) << "left alone";
    }
    chmod(path.c_str(), 0644);
    const std::string link = dir.file("link.conf");
    std::filesystem::create_symlink(path, link);
    EXPECT_EQ(ReadOwnFile(link, bytes, error), OwnFileRead::Refused);
    EXPECT_EQ(ReadOwnFile(dir.dir(), bytes, error), OwnFileRead::Unreadable) << "a folder of ours";
    EXPECT_FALSE(CheckPrivateFile(dir.dir(), error));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_EQ(ReadOwnFile(path, bytes, error), OwnFileRead::Refused);
        EXPECT_NE(error.find("pertence a outro usuário"), std::string::npos) << error;
    }
}

// Folders for settings and logs: each one made here 0700 whatever the umask,
// one of ours left open by an earlier run closed, another user's refused.
TEST(MakeOwnFolder, MakesFoldersAndParents0700AndRefusesAnotherUsersFolder) {
    test::TempDir dir;
    std::string error;
    for (mode_t mask : {mode_t(000), mode_t(002)}) {
        const std::string base = dir.file("home" + std::to_string(mask));
        const mode_t old = umask(mask);
        const OwnFolder made = MakeOwnFolder(base + "/.config/QuembaBalanca/", error);
        umask(old);
        ASSERT_EQ(made, OwnFolder::Ready) << error;
        EXPECT_EQ(ModeOf(base), 0700u);
        EXPECT_EQ(ModeOf(base + "/.config"), 0700u);
        EXPECT_EQ(ModeOf(base + "/.config/QuembaBalanca"), 0700u);
    }
    const std::string ours = dir.file("home0/.config/QuembaBalanca");
    chmod(ours.c_str(), 0777);
    chmod(dir.file("home0/.config").c_str(), 0755);
    EXPECT_EQ(MakeOwnFolder(ours, error), OwnFolder::Ready) << error;
    EXPECT_EQ(ModeOf(ours), 0700u) << "ours, closed again";
    EXPECT_EQ(ModeOf(dir.file("home0/.config")), 0755u) << "an existing parent is left as it is";
    if (geteuid() == 0) {
        ASSERT_EQ(chown(ours.c_str(), 65534, 65534), 0);
        EXPECT_EQ(MakeOwnFolder(ours, error), OwnFolder::Foreign);
        EXPECT_NE(error.find("pertence a outro usuário"), std::string::npos) << error;
    }
    test::WriteAll(dir.file("arquivo"), "x");
    EXPECT_EQ(MakeOwnFolder(dir.file("arquivo/Logs"), error), OwnFolder::NotMade);
}

}  // namespace
}  // namespace qb::platform
