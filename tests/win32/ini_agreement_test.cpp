// The settings file as the program's IniFile reads and writes it, next to
// Windows' own profile API on the same bytes: both must read back the same.
#include <gtest/gtest.h>

#include "app/ini_file.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

// Passed as the default on each read, so a missing key can be told from one with an empty value,
// which reads as "".
constexpr const char* kAbsent = "<absent>";

// The profile API with the 2,048-character buffer the settings file was
// always read with (2,047 characters and the terminator).
std::string WindowsRead(const std::wstring& file, const std::string& section, const std::string& key) {
    // The API cuts what does not fit and still ends the text, so at most 2,047 characters come
    // back.
    wchar_t buffer[2048];
    GetPrivateProfileStringW(W(section).c_str(), W(key).c_str(), W(kAbsent).c_str(), buffer,
                             static_cast<DWORD>(std::size(buffer)), file.c_str());
    return U8(buffer);
}

// Builds a new IniFile for each read, so nothing kept in an earlier object can answer in place of
// the file.
std::string ProgramRead(const std::wstring& file, const std::string& section, const std::string& key) {
    return IniFile(U8(file)).ReadString(section, key, kAbsent);
}

// A text in the system code page, as the file holds it.
std::string Ansi(const std::wstring& text) {
    // The first call only measures and the second fills. With the length given outright no
    // terminator is counted, so in a single-byte code page "Balança" gives 7 bytes, against 8 in
    // UTF-8. An empty text measures 0 and comes back empty.
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// One file's bytes and the answer both readers must give for one key. The content is raw bytes as
// they lie on disk, while the expected text is UTF-8, which is why the code-page case spells its
// letter differently in the two.
struct ReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;
};

// Both readers are held to a written-out answer, not merely to each other, so a mistake they
// shared would show too.
TEST(IniAgreement, ReadsAgreeWithTheProfileApi) {
    // Longer than the buffer on purpose: of 3,000 characters the first 2,047 are expected and the
    // other 953 dropped.
    const std::string longValue(3000, 'x');
    const ReadCase cases[] = {
        {"plain", "[Config]\r\nIdStore=42\r\n", "Config", "IdStore", "42"},
        {"other capitals", "[config]\r\nidstore=42\r\n", "Config", "IdStore", "42"},
        {"blanks around names and value", "[Config]\r\n  IdStore \t=  42 \t\r\n", "Config", "IdStore", "42"},
        {"double quotes", "[Config]\r\nIdStore=\" 42 \"\r\n", "Config", "IdStore", " 42 "},
        {"single quotes", "[Config]\r\nIdStore=' 42 '\r\n", "Config", "IdStore", " 42 "},
        {"one quote only", "[Config]\r\nIdStore=\"42\r\n", "Config", "IdStore", "\"42"},
        {"empty value", "[Config]\r\nIdStore=\r\n", "Config", "IdStore", ""},
        {"equals sign inside the value", "[Integracao]\r\nUrlWebService=https://h/v1?a=b\r\n", "Integracao",
         "UrlWebService", "https://h/v1?a=b"},
        {"first of two equal keys", "[Config]\r\nIdStore=1\r\nIdStore=2\r\n", "Config", "IdStore", "1"},
        {"key in another section", "[Balanca]\r\nIdStore=7\r\n[Config]\r\nX=1\r\n", "Config", "IdStore", kAbsent},
        {"key before any section", "IdStore=7\r\n[Config]\r\n", "Config", "IdStore", kAbsent},
        {"line feeds only", "[Config]\nIdStore=42\n", "Config", "IdStore", "42"},
        {"no line break at the end", "[Config]\r\nIdStore=42", "Config", "IdStore", "42"},
        {"code-page letters", Ansi(L"[Balanca]\r\nModeloBalanca=Balan\u00e7a\r\n"), "Balanca", "ModeloBalanca",
         "Balança"},
        {"value cut to 2,047 characters", "[Config]\r\nIdStore=" + longValue + "\r\n", "Config", "IdStore",
         longValue.substr(0, 2047)},
        {"missing key", "[Config]\r\nOther=1\r\n", "Config", "IdStore", kAbsent},
    };
    ScratchDir dir(L"qb_ini");
    int n = 0;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file per case: the profile API caches files it has read.
        const std::wstring file = dir.path() + L"read" + std::to_wstring(++n) + L".conf";
        WriteBytes(file, c.content);
        EXPECT_EQ(WindowsRead(file, c.section, c.key), c.expected);
        EXPECT_EQ(ProgramRead(file, c.section, c.key), c.expected);
    }
}

// One write and the file it starts from. The flag is needed because empty content alone could not
// tell a missing file from one of zero bytes.
struct WriteCase {
    const char* name;
    std::string content;  // "" with exists=false: no file yet
    bool exists;
    const char* section;
    const char* key;
    std::string value;
};

// Each case starts two files from the same bytes, lets the program write one and Windows the
// other, then reads both files with both readers. All four pairings must return the value written;
// for the empty value that is "" and not the absent mark, since the key itself stays.
TEST(IniAgreement, WritesReadBackTheSameThroughEitherApi) {
    const WriteCase cases[] = {
        {"no file", "", false, "Config", "IdStore", "0"},
        {"replace a key", "[Config]\r\nIdStore=1\r\nGravaLogsExecucao=1\r\n", true, "Config", "IdStore", "42"},
        {"replace a key written with other capitals", "[CONFIG]\r\nidstore=1\r\n", true, "Config", "IdStore", "42"},
        {"new key in a section", "[Config]\r\nA=1\r\n\r\n[Balanca]\r\nB=2\r\n", true, "Config", "IdStore", "9"},
        {"new section", "[Config]\r\nA=1\r\n", true, "InstallSettings", "AtualizadoComSetup", "S"},
        {"value with blanks and letters of the code page", "[Balanca]\r\n", true, "Balanca", "PortaSerialBalanca",
         "Porta de balança"},
        {"empty value", "[Config]\r\nIdStore=5\r\n", true, "Config", "IdStore", ""},
    };
    // Keys that must survive every write untouched.
    const std::pair<const char*, const char*> others[] = {
        {"Config", "A"}, {"Config", "GravaLogsExecucao"}, {"Balanca", "B"}};

    ScratchDir dir(L"qb_ini");
    int n = 0;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring mine = dir.path() + L"mine" + std::to_wstring(++n) + L".conf";
        // Uses the number already raised for the first file, so the pair of one case shares it:
        // mine1 and windows1, then mine2 and windows2.
        const std::wstring windows = dir.path() + L"windows" + std::to_wstring(n) + L".conf";
        if (c.exists) {
            WriteBytes(mine, c.content);
            WriteBytes(windows, c.content);
        }
        IniFile(U8(mine)).WriteString(c.section, c.key, c.value);
        // Stops the test if Windows itself cannot write, since the comparisons below would then
        // have nothing to compare with.
        ASSERT_TRUE(
            WritePrivateProfileStringW(W(c.section).c_str(), W(c.key).c_str(), W(c.value).c_str(), windows.c_str()));
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, windows.c_str());  // flush the API's cache

        for (const std::wstring& file : {mine, windows}) {
            SCOPED_TRACE(U8(file));
            EXPECT_EQ(WindowsRead(file, c.section, c.key), c.value);
            EXPECT_EQ(ProgramRead(file, c.section, c.key), c.value);
            for (const auto& [section, key] : others) {
                // The two readers are compared with each other because not every case holds these
                // keys. Where one is missing, both must answer with the absent mark.
                EXPECT_EQ(ProgramRead(file, section, key), WindowsRead(file, section, key)) << section << "/" << key;
            }
        }
        // Compares across the writers instead of the readers: in the "new section" case both files
        // must still give 1 for A, and where A was never present both give the absent mark.
        EXPECT_EQ(ProgramRead(mine, "Config", "A"), ProgramRead(windows, "Config", "A"));
    }
}

// Settings beside an executable in a folder such as C:\Users\João\...: the
// file name reaches the system as UTF-16, not through the code page.
TEST(IniAgreement, SettingsFileInAFolderWithNonAsciiLetters) {
    ScratchDir dir(L"qb_configuração");
    const std::wstring file = dir.path() + L"quembaBalanca.conf";
    // No file exists yet, so this write must also create it under its exact name; the Windows read
    // below looks for it through the wide path.
    IniFile(U8(file)).WriteString("Config", "IdStore", "77");
    EXPECT_EQ(WindowsRead(file, "Config", "IdStore"), "77");
    ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"GravaLogsExecucao", L"1", file.c_str()));
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
    EXPECT_EQ(ProgramRead(file, "Config", "GravaLogsExecucao"), "1");
    // The key the program wrote first must survive the one Windows added after it.
    EXPECT_EQ(ProgramRead(file, "Config", "IdStore"), "77");
}

}  // namespace
}  // namespace qb::test
