// ShellOpen hands the path to xdg-open; a stand-in on PATH records the call.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "app/test_support.h"
#include "platform/desktop.h"

namespace qb::platform {
namespace {

class PathScope {
public:
    explicit PathScope(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", value.c_str(), 1);
    }
    ~PathScope() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

TEST(ShellOpen, RunsXdgOpenWithThePathAsOneArgument) {
    test::TempDir dir;
    const std::string record = dir.file("record.txt");
    const std::string script = dir.file("xdg-open");
    // Writes each argument on a line of its own, then marks the end.
    test::WriteAll(
        script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + record + "'; done\necho fim >> '" + record + "'\n");
    chmod(script.c_str(), 0755);
    PathScope path(dir.path().string() + ":/usr/bin:/bin");

    const std::string target = "/tmp/pasta com espaço/$(rm -rf x); arquivo.txt";
    EXPECT_TRUE(ShellOpen(target));
    std::string content;
    for (int i = 0; i < 500 && content.find("fim\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        content = test::ReadAll(record);
    }
    EXPECT_EQ(content, target + "\nfim\n");
}

TEST(ShellOpen, FalseWhenNoHandlerCanStart) {
    test::TempDir empty;
    PathScope path(empty.path().string());
    EXPECT_FALSE(ShellOpen("/tmp"));
}

}  // namespace
}  // namespace qb::platform
