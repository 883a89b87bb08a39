/*
 * Checks how members of a parsed JSON object come back as JSON text, plain text and booleans, and
 * how a version number is read from a download URL. The member tests share one path: parse, fetch
 * by name with a default, then convert. Input that cannot be accepted is expected to throw Error.
 */
#include <gtest/gtest.h>

#include "base/errors.h"
#include "app/format.h"
#include "update/dm_update_balanca.h"
#include "update/json_object_helper.h"

namespace qb::update {
namespace {

TEST(JsonReading, NumbersKeepTheirTextAndStringsTheirContent) {
    const auto o = TJSONObject::Parse(
        R"({"i":7e0,"f":1.50,"big":12345678901234567890123,"s":"a\"b\/c\\d","t":true,"n":null,"sn":"null",)"
        R"("o":{ "k" : [1, "x"] }, "e":"",  "dup":1, "dup":2})");
    // jsonText is what ToString must give, asText what ReadTextMember makes of the same value.
    struct Case {
        const char* name;
        const char* jsonText;
        const char* asText;
    };
    const Case cases[] = {
        {"i", "7e0", "7e0"},  // kept as written, where a parser would normalise it
        {"f", "1.50", "1.50"},
        {"big", "12345678901234567890123", "12345678901234567890123"},
        // inner quote written back as \" and then lost by the text reading; nothing else escaped
        {"s", R"("a\"b/c\d")", R"(a\b/c\d)"},
        {"t", "true", "true"},
        {"n", R"("dflt")", "dflt"},
        {"sn", R"("dflt")", "dflt"},
        {"o", R"({"k":[1,"x"]})", R"({k:[1,x]})"},
        {"e", R"("")", ""},
        {"dup", "1", "1"},
        {"missing", R"("dflt")", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing member, a null and the string "null" all give the default, which comes back as
        // a JSON string, hence the quotes in jsonText.
        const TJSONValue v = o.getValueDef(c.name, "dflt");
        EXPECT_EQ(v.ToString(), c.jsonText);
        EXPECT_EQ(ReadTextMember(v), c.asText);
    }
}

TEST(JsonReading, BooleanMembers) {
    SetRegionalForTesting(platform::RegionalSettings{});
    const auto o =
        TJSONObject::Parse(R"({"t":true,"f":false,"one":1,"zero":0,"neg":-2,"half":0.5,"st":"true","n":null})");
    // Non-zero numbers count as true, even -2 and 0.5, while the string "true" does not.
    const std::pair<const char*, bool> cases[] = {
        {"t", true},    {"f", false},  {"one", true}, {"zero", false},    {"neg", true},
        {"half", true}, {"st", false}, {"n", false},  {"missing", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ReadBooleanMember(o.getValueDef(name, "false")), expected) << name;
    // A failed EXPECT does not leave the test, so a wrong row still reaches this reset.
    ResetRegionalForTesting();
}

TEST(JsonReading, OnlyObjectsAreAnswers) {
    for (const char* text : {"[]", "1", "\"x\"", "null", "{", "{\"a\":1} x", "\xff\xfe{}"}) {
        EXPECT_THROW(TJSONObject::Parse(text), Error) << text;
    }
    EXPECT_NO_THROW(TJSONObject::Parse(" \r\n{ } "));
    // a byte-order mark before the object is no member of it
    EXPECT_EQ(TJSONObject::Parse("\xEF\xBB\xBF{\"a\":1}").getValueDef("a", "x").ToString(), "1");
}

TEST(ExtrairVersao, ReadsTheNumberAfterVersions) {
    const std::pair<const char*, std::int32_t> ok[] = {
        {"https://cdn/app/versions/1.2.3/", 123},  {"https://cdn/app/versions/1.2.3", 123},
        {"https://cdn/app/versions/2.10.4/", 210},  // five characters: "2.10."
        {"https://cdn/app/VERSIONS/4.0.1", 401},   {"https://cdn/versions/9", 9},
        {"https://cdn/versions/12345678", 12345},
    };
    for (const auto& [url, expected] : ok) EXPECT_EQ(TdmUpdateBalanca::ExtrairVersao(url), expected) << url;

    // A slash among the five characters read is an error: "9/" throws although "9" passes, while
    // in "1.2.3/" the slash comes sixth and is not read.
    for (const char* url :
         {"https://cdn/app/versions/v1.2.3/", "https://cdn/app/versions/", "https://cdn/versions/9/",
          "https://cdn/app/versions/1.2/x", "https://cdn/app/1.2.3/", "", "https://cdn/versions/ 1.2"}) {
        EXPECT_THROW(TdmUpdateBalanca::ExtrairVersao(url), Error) << url;
    }
}

}  // namespace
}  // namespace qb::update
