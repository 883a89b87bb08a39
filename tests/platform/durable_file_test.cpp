/*
 * Exercises the functions that replace, append to and clean up files, against real files in
 * temporary folders. The tests look at the bytes, the mode bits and the number of folder entries,
 * since a replacement goes through a temporary file beside its target that must not stay behind.
 * ModeOf and Entries read these back from the disk, while WithUmask changes the process-wide umask
 * around a call to show that it has no say in the resulting mode.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "app/test_support.h"
#include "platform/files.h"

namespace qb::platform {
namespace {

// Counts folders and links as well, without descending into them; the iterator skips "." and "..",
// so a folder holding one file gives 1.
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

    // 0640 differs from the 0644 a new file gets, so finding it after the second replacement shows
    // that the mode was taken over from the old file.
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

    // The parent exists this time, but a file cannot take the place of a folder. The final count
    // of 1 is that folder itself: neither failure leaves a temporary file, and "sem" was not
    // created.
    std::filesystem::create_directory(dir.file("pasta.conf"));
    error.clear();
    EXPECT_FALSE(ReplaceFileDurably(dir.file("pasta.conf"), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("pasta.conf")));
    EXPECT_EQ(Entries(dir.path()), 1u);
}

// Runs f with the given umask, then puts the old one back.
template <typename F>
void WithUmask(mode_t mask, F&& f) {
    // A failed ASSERT inside the lambda returns from the lambda only, so the old mask is put back
    // in that case too.
    const mode_t old = umask(mask);
    f();
    umask(old);
}

// 0 stands for a failed stat, so a missing file simply fails the comparison with 0644.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReplaceFileDurably, ANewFileIs0644WhateverTheUmask) {
    // Mask 0 lets through every bit asked for at creation, and 077 would cut 0644 down to 0600;
    // only a mode set independently of the umask passes both.
    for (mode_t mask : {mode_t(0), mode_t(077)}) {
        test::TempDir dir;
        std::string error;
        WithUmask(mask, [&] { ASSERT_TRUE(ReplaceFileDurably(dir.file("a.conf"), "x", error)) << error; });
        EXPECT_EQ(ModeOf(dir.file("a.conf")), 0644u) << "umask " << mask;
    }
}

TEST(ReplaceFileDurably, AReadOnlyFileIsNotReplaced) {
    // Even for the administrator: no write bit means read-only.
    test::TempDir dir;
    const std::string path = dir.file("quembaBalanca.conf");
    test::WriteAll(path, "[Config]\r\nIdStore=1\r\n");
    // A rename needs write permission on the folder, not on the file, so the system alone would
    // let a 0444 file be replaced. The refusal takes a check of the file's own bits.
    chmod(path.c_str(), 0444);
    std::string error;
    EXPECT_FALSE(ReplaceFileDurably(path, "[Config]\r\nIdStore=2\r\n", error));
    EXPECT_EQ(error, std::strerror(EACCES));
    EXPECT_EQ(test::ReadAll(path), "[Config]\r\nIdStore=1\r\n");
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(RemoveStaleReplacements, RemovesOnlyTheTemporaryFilesOfThatFile) {
    test::TempDir dir;
    const std::string path = dir.file("quembaBalanca.conf");
    const char* stale[] = {"quembaBalanca.conf.Ab3xYz", "quembaBalanca.conf.000000"};
    // "backup" has six characters like the stale endings, so length alone does not select a file;
    // "Ab3xY" is one short and "Ab3xYz1" one too long.
    const char* kept[] = {"quembaBalanca.conf",         "quembaBalanca.conf.backup", "quembaBalanca.conf.Ab3xY",
                          "quembaBalanca.conf.Ab3xYz1", "outro.conf.Ab3xYz",         "quembaBalanca.deploy"};
    for (const char* name : stale) test::WriteAll(dir.file(name), "x");
    for (const char* name : kept) test::WriteAll(dir.file(name), "x");
    std::filesystem::create_directory(dir.file("quembaBalanca.conf.Folder"));
    // Names of ours that are no regular file of ours: a link (to a file
    // elsewhere, which stays) and, as root, another user's file.
    test::TempDir elsewhere;
    test::WriteAll(elsewhere.file("alvo"), "x");
    std::filesystem::create_symlink(elsewhere.file("alvo"), dir.file("quembaBalanca.conf.Link01"));
    // Only root can give a file to another user, so this case is left out of ordinary runs.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        test::WriteAll(dir.file("quembaBalanca.conf.Other1"), "x");
        ASSERT_EQ(chown(dir.file("quembaBalanca.conf.Other1").c_str(), 65534, 65534), 0);
    }
    // The 2 are the entries of stale; Folder, Link01 and Other1 must not be counted either.
    EXPECT_EQ(RemoveStaleReplacements(path), 2);
    for (const char* name : stale) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(dir.file("quembaBalanca.conf.Folder")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("quembaBalanca.conf.Link01")));
    EXPECT_TRUE(std::filesystem::exists(elsewhere.file("alvo")));
    if (asRoot) EXPECT_TRUE(std::filesystem::exists(dir.file("quembaBalanca.conf.Other1")));
}

TEST(AppendToFile, ANewLogFileIs0644AndEachCallAddsItsBytes) {
    for (bool flush : {false, true}) {
        test::TempDir dir;
        const std::string path = dir.file("log.txt");
        std::string error;
        WithUmask(077, [&] {
            ASSERT_TRUE(AppendToFile(path, "um\r\n", flush, error)) << error;
            ASSERT_TRUE(AppendToFile(path, "dois\r\n", flush, error)) << error;
        });
        EXPECT_EQ(test::ReadAll(path), "um\r\ndois\r\n");
        EXPECT_EQ(ModeOf(path), 0644u);
    }
}

TEST(AppendToFile, CreatesThenAppendsDurably) {
    test::TempDir dir;
    const std::string path = dir.file("log.txt");
    std::string error;
    ASSERT_TRUE(AppendToFile(path, "um\r\n", true, error)) << error;
    ASSERT_TRUE(AppendToFile(path, "dois\r\n", true, error)) << error;
    EXPECT_EQ(test::ReadAll(path), "um\r\ndois\r\n");
    // A missing parent folder is an error, not something to create.
    EXPECT_FALSE(AppendToFile(dir.file("sem/log.txt"), "x", true, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qb::platform
