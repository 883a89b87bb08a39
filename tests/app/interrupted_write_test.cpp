// A writer killed at any moment must leave the settings file whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "app/ini_file.h"
#include "test_support.h"

namespace qb {
namespace {

constexpr int kKeys = 200;

std::string Key(int i) { return "Chave" + std::to_string(i); }

TEST(TIniFileInterrupted, KilledWriterLeavesOldOrNewContent) {
    test::TempDir dir;
    const std::string path = dir.file("quembaBalanca.conf");
    {
        IniFile ini(path);
        for (int i = 0; i < kKeys; ++i) ini.WriteString("Balanca", Key(i), std::string(40, 'v'));
        ini.WriteString("Config", "Contador", "0");
    }
    // The seed is fixed, so the delays repeat between runs, though where each kill lands still
    // depends on scheduling.
    std::mt19937 random(12345);
    int previous = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            IniFile ini(path);
            // Continues above the last counter read, so a finished write can only raise it: after
            // 57 the child writes 58, 59 and on.
            for (int n = previous + 1;; ++n) ini.WriteString("Config", "Contador", std::to_string(n));
        }
        // Waits 0.2 to 20 ms, so the kill may come before the child's first write; the counter
        // then equals previous.
        usleep(useconds_t(std::uniform_int_distribution<int>(200, 20000)(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        // Every key is there; the counter went forward or stayed.
        IniFile ini(path);
        for (int i = 0; i < kKeys; ++i)
            ASSERT_EQ(ini.ReadString("Balanca", Key(i), "<faltando>"), std::string(40, 'v')) << "round " << round;
        // The default of -1 is below previous even in round 0, so a lost counter fails the check.
        const int counter = ini.ReadInteger("Config", "Contador", -1);
        ASSERT_GE(counter, previous) << "round " << round;
        previous = counter;
    }
}

}  // namespace
}  // namespace qb
