// Which Host headers the endpoint serves.
#include "web/host_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::web {
namespace {

// A host passes with no port, with 7473, or with the bound port passed as the second argument.
// Ports are matched as written: "07473" is refused although it has the same numeric value.
TEST(HostRule, OnlyLoopbackNamesWithOurPort) {
    struct Case {
        std::string host;
        bool served;
    };
    // Differs from 7473 so that the table shows both ports being accepted on their own.
    constexpr int kBound = 50123;
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:7473", true},
        {"127.0.0.1:50123", true},
        {"localhost", true},
        {"LOCALHOST:7473", true},
        {"[::1]", true},
        {"[::1]:7473", true},
        {"[::1]:50123", true},
        {"", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:80", false},
        {"127.0.0.1:07473", false},
        {"127.0.0.2", false},
        {"127.1", false},
        {"localhost.", false},
        {"localhost.example", false},
        {"evil.localhost", false},
        {"::1", false},
        {"[::1", false},
        {"[::1]7473", false},
        {"[::2]:7473", false},
        {"0.0.0.0:7473", false},
        {"127.0.0.1:7473:7473", false},
        {"pos.example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.host, kBound), c.served) << '"' << c.host << '"';
}

// Replacement works per byte, not per character: the tab gives one "?" and the two UTF-8 bytes of
// "ç" give two. A 200-character host keeps its first 80 and gains "...", 83 in all.
TEST(HostRule, LoggedHostIsPrintableAndShort) {
    EXPECT_EQ(HostForLog("evil.example"), "evil.example");
    EXPECT_EQ(HostForLog("a\tb\xC3\xA7"), "a?b??");
    EXPECT_EQ(HostForLog(std::string(200, 'x')), std::string(80, 'x') + "...");
}

}  // namespace
}  // namespace qb::web
