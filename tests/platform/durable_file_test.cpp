#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/test_support.h"
#include "platform/platform.h"

namespace qb::platform {
namespace {

std::size_t Entries(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

TEST(ReplaceFileDurably, ReplacesContentKeepsModeAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::string path = dir.file("a.conf");
    std::string error;
    ASSERT_TRUE(ReplaceFileDurably(path, "novo", error)) << error;
    EXPECT_EQ(test::ReadAll(path), "novo");

    chmod(path.c_str(), 0640);
    ASSERT_TRUE(ReplaceFileDurably(path, "de novo", error)) << error;
    EXPECT_EQ(test::ReadAll(path), "de novo");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(ReplaceFileDurably, FailureReportsAndKeepsTheTarget) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(ReplaceFileDurably(dir.file("sem/pasta.conf"), "x", error));
    EXPECT_FALSE(error.empty());

    std::filesystem::create_directory(dir.file("pasta.conf"));
    error.clear();
    EXPECT_FALSE(ReplaceFileDurably(dir.file("pasta.conf"), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("pasta.conf")));
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(AppendFileDurably, CreatesThenAppends) {
    test::TempDir dir;
    const std::string path = dir.file("log.txt");
    std::string error;
    ASSERT_TRUE(AppendFileDurably(path, "um\r\n", error)) << error;
    ASSERT_TRUE(AppendFileDurably(path, "dois\r\n", error)) << error;
    EXPECT_EQ(test::ReadAll(path), "um\r\ndois\r\n");
    EXPECT_FALSE(AppendFileDurably(dir.file("sem/log.txt"), "x", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qb::platform
