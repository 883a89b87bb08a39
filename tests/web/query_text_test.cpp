// Query parameters and Latin-1 bodies of the endpoint.
#include "web/query_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qb::web {
namespace {

// The result tells an absent parameter (nullopt) from one present without a value (""), so
// "?IDStore" and "?IDStore=" both give "". When the name repeats, the first match in any letter
// case wins: "x=1&iDsToRe=7&IDStore=8" gives "7".
TEST(QueryText, FirstQueryParamByNameInAnyCase) {
    struct Case {
        std::string target;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/request-weight", std::nullopt},
        {"/request-weight?", std::nullopt},
        {"/request-weight?IDStore=12", "12"},
        {"/request-weight?idstore=12", "12"},
        {"/request-weight?x=1&iDsToRe=7&IDStore=8", "7"},
        {"/request-weight?IDStore=", ""},
        {"/request-weight?IDStore", ""},
        {"/request-weight?IDStoreX=1", std::nullopt},
        {"/request-weight?ID%53tore=5", "5"},  // the name is decoded too
        {"/request-weight?IDStore=a%20b+c%2B", "a b c+"},
        {"/request-weight?IDStore=100%", "100%"},  // a lone "%" stays
        {"/request-weight?IDStore=%zz1", "%zz1"},  // so does a bad escape
        {"/request-weight?IDStore=x=y", "x=y"},
        {"/request-weight?IDStore=5#frag", "5"},
        {"/request-weight?&&IDStore=3&", "3"},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstQueryParam(c.target, "IDStore"), c.expected) << c.target;
}

TEST(QueryText, Latin1FromUtf8) {
    EXPECT_EQ(Utf8ToLatin1("Endpoint não encontrado"), "Endpoint n\xE3o encontrado");
    // The "a" after \xE7 is written as \x61 because a hex escape takes every hex digit that
    // follows, and "a" is one.
    EXPECT_EQ(Utf8ToLatin1("Balança ÀÿÇ"), "Balan\xE7\x61 \xC0\xFF\xC7");
    EXPECT_EQ(Utf8ToLatin1("€ 5"), "? 5");   // outside Latin-1
    EXPECT_EQ(Utf8ToLatin1("a\xC3"), "a?");  // cut sequence
    // The four bytes of one character outside Latin-1 collapse into a single "?", and the text
    // after them goes on unchanged.
    EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x98\x80!"), "?!");
}

}  // namespace
}  // namespace qb::web
