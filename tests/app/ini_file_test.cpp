/*
 * Runs the settings-file class against real files in a temporary folder: a test writes the raw
 * text, reads or changes one key through IniFile, and compares the value or the bytes left on
 * disk. Reads do not fail, since a missing file, section or key gives the caller's default. A
 * write that cannot be done throws Error and must leave the folder as it was.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "test_support.h"

namespace qb {
namespace {

TEST(IniFile, ReadsByTheProfileFileRules) {
    // A null expectation means the key counts as missing and the default comes back; a key with
    // nothing after its equals sign is present and gives an empty string instead. The value starts
    // after the first equals sign, so a=b survives whole.
    struct Case {
        const char* content;
        const char* section;
        const char* key;
        const char* expected;  // nullptr: the default
    } cases[] = {
        {"[Config]\r\nIdStore=42\r\n", "Config", "IdStore", "42"},
        {"[config]\nidstore=42\n", "Config", "IdStore", "42"},                    // names ignore case
        {"  [ Config ]  \r\n  IdStore  =  42  \r\n", "Config", "IdStore", "42"},  // blanks around names
        {"[Config]\r\nIdStore=\"  42 \"\r\n", "Config", "IdStore", "  42 "},      // quotes go, inner blanks stay
        {"[Config]\r\nIdStore='42'\r\n", "Config", "IdStore", "42"},
        {"[Config]\r\nIdStore=\"42\r\n", "Config", "IdStore", "\"42"},  // unpaired quote stays
        {"[Config]\r\nIdStore=\r\n", "Config", "IdStore", ""},
        {"[Config]\r\nIdStore=a=b\r\n", "Config", "IdStore", "a=b"},
        {"[Balanca]\r\nIdStore=1\r\n[Config]\r\nOutro=2\r\n", "Config", "IdStore", nullptr},  // other section
        {"IdStore=1\r\n[Config]\r\n", "Config", "IdStore", nullptr},                          // before any section
        {"[Config]\r\nIdStore=1\r\nIdStore=2\r\n", "Config", "IdStore", "1"},                 // the first one wins
        {"[Config]\r\n;IdStore=1\r\n", "Config", "IdStore", nullptr},
        {"[Config]\r\nIdStoreX=1\r\n", "Config", "IdStore", nullptr},
        {"", "Config", "IdStore", nullptr},
    };
    test::TempDir dir;
    const std::string path = dir.file("t.ini");
    for (const auto& c : cases) {
        test::WriteAll(path, c.content);
        // A new IniFile for each row, so the result does not depend on whether an object keeps
        // what it read before the file was rewritten.
        EXPECT_EQ(IniFile(path).ReadString(c.section, c.key, "<default>"), c.expected ? c.expected : "<default>")
            << c.content;
    }
    EXPECT_EQ(IniFile(dir.file("absent.ini")).ReadString("Config", "IdStore", "0"), "0");
}

TEST(IniFile, CutsLongValuesTo2047Characters) {
    test::TempDir dir;
    const std::string path = dir.file("t.ini");
    // Both values exceed the limit, with 3000 and 2100 characters. The second key must still be
    // found after the overlong line before it.
    test::WriteAll(
        path, "[S]\r\nK=" + std::string(3000, 'x') + "\r\nAcentos=" + [] {
            std::string s;
            for (int i = 0; i < 2100; ++i) s += "ç";
            return s;
        }() + "\r\n");
    EXPECT_EQ(IniFile(path).ReadString("S", "K", ""), std::string(2047, 'x'));
    // Characters, not bytes: a multi-byte letter is never split.
    const std::string accents = IniFile(path).ReadString("S", "Acentos", "");
    // Each ç takes two bytes in UTF-8, so 2047 letters are 4094 bytes. A cut at 2047 bytes would
    // fall inside a letter, as that number is odd.
    EXPECT_EQ(accents.size(), 2047u * 2);
}

TEST(IniFile, ParsesIntegersLikeThePlatform) {
    // An empty optional means the text is not an integer; there is no partial reading, so 12abc is
    // refused. Hexadecimal may fill all 32 bits, so $FFFFFFFF wraps to -1, while the decimal
    // 2147483648 is out of range and refused. A sign goes before the prefix: -$10 is -16.
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"-3", -3},
        {"+7", 7},
        {"0x1", 1},
        {"0X1f", 31},
        {"$ff", 255},
        {"$FFFFFFFF", -1},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", {}},
        {"0x", {}},
        {"$", {}},
        {"abc", {}},
        {"true", {}},
        {"1.5", {}},
        {"12abc", {}},
        {"", {}},
        {"0x123456789", {}},
        {"0xg", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(IniFile::ParseInteger(c.text), c.value) << c.text;
}

TEST(IniFile, ReadsIntegersAndBooleansWithTheirDefaults) {
    test::TempDir dir;
    const std::string path = dir.file("t.ini");
    test::WriteAll(path, "[C]\r\nA=true\r\nB=2\r\nC=0x1\r\nD=0\r\nE=abc\r\nF=-3\r\n");
    IniFile ini(path);
    // The word true does not switch a key on; booleans are stored as numbers.
    EXPECT_FALSE(ini.ReadBool("C", "A", false));
    // In these three reads the default is the opposite of the expected result, so only the stored
    // value can produce it. Any change that falls back to the default fails here.
    EXPECT_TRUE(ini.ReadBool("C", "B", false));
    EXPECT_TRUE(ini.ReadBool("C", "C", false));
    EXPECT_FALSE(ini.ReadBool("C", "D", true));
    EXPECT_TRUE(ini.ReadBool("C", "Missing", true));
    // Read twice with different defaults: the 0 alone could be mistaken for a failed conversion,
    // but the 9 shows that the caller's default is returned.
    EXPECT_EQ(ini.ReadInteger("C", "E", 0), 0);
    EXPECT_EQ(ini.ReadInteger("C", "E", 9), 9);
    EXPECT_EQ(ini.ReadInteger("C", "F", 0), -3);
}

TEST(IniFile, WritesOneKeyAndKeepsEveryOtherLine) {
    // Files are compared byte for byte, line ends included. A replaced line takes the caller's
    // spelling of the key, while the section header keeps its own. A new key goes after the
    // section's last line with text, ahead of the blank line that parts it from the next section;
    // a missing section is added at the end. A last line without a line end gets one first, so the
    // new key does not run into it.
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"", "Config", "IdStore", "0", "[Config]\r\nIdStore=0\r\n"},
        {"[Config]\r\nIdStore=1\r\nX=2\r\n", "config", "IDSTORE", "7", "[Config]\r\nIDSTORE=7\r\nX=2\r\n"},
        {"; nota\r\n[Config]\r\nX=2\r\n\r\n[Balanca]\r\nY=3\r\n", "Config", "IdStore", "7",
         "; nota\r\n[Config]\r\nX=2\r\nIdStore=7\r\n\r\n[Balanca]\r\nY=3\r\n"},
        {"[Balanca]\r\nY=3\r\n", "Config", "IdStore", "7", "[Balanca]\r\nY=3\r\n[Config]\r\nIdStore=7\r\n"},
        {"[A]\nK=1\nlixo sem igual\n", "A", "K", "2", "[A]\nK=2\nlixo sem igual\n"},  // LF files stay LF
        {"[A]\r\nK=1", "A", "Z", "2", "[A]\r\nK=1\r\nZ=2\r\n"},
        // A value can never break into lines of its own.
        {"[Config]\r\n", "Config", "IdStore", "1\r\n[Integracao]\r\nUrlWebService=http://x",
         "[Config]\r\nIdStore=1[Integracao]UrlWebService=http://x\r\n"},
    };
    test::TempDir dir;
    const std::string path = dir.file("t.ini");
    for (const auto& c : cases) {
        test::WriteAll(path, c.before);
        IniFile(path).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(test::ReadAll(path), c.after) << c.before;
    }
}

TEST(IniFile, FailedWriteNamesTheFileAndLeavesNoTrace) {
    test::TempDir dir;
    // A regular file where the folder should be: not writable even for root.
    test::WriteAll(dir.file("nofolder"), "x");
    const std::string path = dir.file("nofolder") + "/quembaBalanca.conf";
    IniFile ini(path);
    try {
        ini.WriteString("Config", "IdStore", "0");
        // FAIL returns from the test and does not throw an Error, so the handler below sees only
        // what the write itself threw.
        FAIL() << "the write did not fail";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }

    // The file itself replaced by a folder: the write fails and the folder stays.
    const std::string blocked = dir.file("blocked.conf");
    // A file cannot be renamed over a folder, so this write can fail as late as its last step,
    // when a temporary file may already exist. The count below looks for one.
    std::filesystem::create_directory(blocked);
    EXPECT_THROW(IniFile(blocked).WriteString("A", "B", "C"), Error);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // The two entries are the ones made above, nofolder and blocked.conf.
    EXPECT_EQ(entries, 2u) << "a temporary file was left behind";
}

TEST(IniFile, AReadOnlyFileIsNotReplaced) {
    // The write replaces the file by a rename, which the file's own mode
    // would not stop: the read-only mode is checked first.
    test::TempDir dir;
    const std::string path = dir.file("quembaBalanca.conf");
    test::WriteAll(path, "[Config]\r\nIdStore=1\r\n");
    // Replaces the whole mode, leaving no write permission for anyone. The folder itself stays
    // writable, so a rename into it would still succeed.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    try {
        IniFile(path).WriteString("Config", "IdStore", "2");
        FAIL() << "a read-only file was written";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Não foi possível gravar o arquivo " + path), std::string::npos)
            << e.what();
    }
    // The old value must still be there: throwing after the file was replaced would not be enough.
    EXPECT_EQ(test::ReadAll(path), "[Config]\r\nIdStore=1\r\n");
}

}  // namespace
}  // namespace qb
