// The folder and files that only this user may touch: where installers are
// downloaded to, and the deployment settings.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/test_support.h"
#include "platform/platform.h"

namespace qb::platform {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : fOld(umask(mask)) {}
    ~ScopedUmask() { umask(fOld); }

private:
    mode_t fOld;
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

TEST(EnsurePrivateFolder, CreatesEveryMissingFolderWithMode0700) {
    test::TempDir dir;
    ScopedUmask open(0);
    const std::string path = dir.file("cache/QuembaBalanca/Update");
    std::string error;
    ASSERT_TRUE(EnsurePrivateFolder(path, error)) << error;
    EXPECT_EQ(ModeOf(dir.file("cache")), 0700u);
    EXPECT_EQ(ModeOf(dir.file("cache/QuembaBalanca")), 0700u);
    EXPECT_EQ(ModeOf(path), 0700u);
    // An earlier version's folder, left open to others, is closed.
    chmod(path.c_str(), 0777);
    ASSERT_TRUE(EnsurePrivateFolder(path, error)) << error;
    EXPECT_EQ(ModeOf(path), 0700u);
}

TEST(EnsurePrivateFolder, RefusesLinksAndOtherUsersFolders) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
    std::string error;
    EXPECT_FALSE(EnsurePrivateFolder(dir.file("link/Update"), error));
    EXPECT_FALSE(std::filesystem::exists(dir.file("real/Update")));
    EXPECT_FALSE(EnsurePrivateFolder("relative/Update", error));
    if (geteuid() != 0) GTEST_SKIP() << "needs another user's folder";
    // Planted by someone else, even one open only to its owner.
    std::filesystem::create_directory(dir.file("planted"));
    chmod(dir.file("planted").c_str(), 0700);
    ASSERT_EQ(chown(dir.file("planted").c_str(), 65534, 65534), 0);
    error.clear();
    EXPECT_FALSE(EnsurePrivateFolder(dir.file("planted"), error));
    EXPECT_NE(error.find("pertence a outro usuário"), std::string::npos) << error;
}

TEST(WritePrivateFile, WritesMode0600AndNeverThroughALink) {
    test::TempDir dir;
    ScopedUmask open(0);
    const std::string path = dir.file("setup.exe");
    std::string error;
    ASSERT_TRUE(WritePrivateFile(path, "MZ one", error)) << error;
    EXPECT_EQ(test::ReadAll(path), "MZ one");
    EXPECT_EQ(ModeOf(path), 0600u);
    // A link planted at the name: the link goes, its target stays untouched.
    const std::string victim = dir.file("victim");
    test::WriteAll(victim, "keep");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
    ASSERT_TRUE(WritePrivateFile(path, "MZ two", error)) << error;
    EXPECT_EQ(test::ReadAll(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(test::ReadAll(path), "MZ two");
}

TEST(CheckPrivateFile, OnlyAFileNoOneElseCanWriteIsTrusted) {
    test::TempDir dir;
    const std::string path = dir.file("quembaBalanca.deploy");
    std::string error;
    EXPECT_TRUE(CheckPrivateFile(path, error)) << "a missing file passes: " << error;
    test::WriteAll(path, "[Deploy]\n");
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(CheckPrivateFile(path, error)) << error;
    EXPECT_EQ(ModeOf(path), 0600u) << "secrets are narrowed to their owner";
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

}  // namespace
}  // namespace qb::platform
