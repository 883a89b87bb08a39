// The log file's encodings on Windows: a new day file in the system code page
// without a mark; an existing UTF-8 file keeps its byte-order mark.
#include <gtest/gtest.h>

#include "app/system_clock.h"
#include "app/log.h"
#include "app/sessao.h"
#include "fake_clock.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

using namespace std::chrono;

class LogEncoding : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultClock(&clock_);
        TLogTxt::SetBaseDirForTesting(dir_.utf8());
        Sessao.Identificador = "k3B9x";
        file_ = W(TLogTxt::FileNameFor(2023, 12, 14));
    }
    void TearDown() override {
        SetDefaultClock(nullptr);
        Sessao.Identificador.clear();
    }
    FakeClock clock_{local_days{2023y / December / 14} + 9h + 15min + 2s + 123ms};
    ScratchDir dir_{L"qb_log"};
    std::wstring file_;
};

// What the system code page makes of a wide text.
std::string InAnsi(const std::wstring& text) {
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

TEST_F(LogEncoding, NewFileIsInTheSystemCodePageWithoutMark) {
    ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8)) << "the test needs a single-byte system code page";
    TLogTxt::Log("QuembaBalanca Iniciado - Versão: 1.0.0. Identificador k3B9x", lmApplicationMessage);

    ASSERT_EQ(U8(file_), dir_.utf8() + "Logs\\Log_20231214.txt");
    const std::string bytes = ReadBytes(file_);
    const std::string expected = InAnsi(
        L"k3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - QuembaBalanca Iniciado - Vers\u00e3o: 1.0.0. "
        L"Identificador k3B9x\r\n");
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.find("\xC3\xA3"), std::string::npos) << "UTF-8 bytes in a code-page file";
}

TEST_F(LogEncoding, Utf8FileKeepsItsMarkAndGetsUtf8Lines) {
    ASSERT_TRUE(CreateDirectoryW((dir_.path() + L"Logs").c_str(), nullptr));
    const std::string first = "\xEF\xBB\xBFk3B9x - 14/12/2023 09:00:00.000 - APP MESSAGE - Balança\r\n";
    WriteBytes(file_, first);
    TLogTxt::Log("Versão", lmUserAction);

    EXPECT_EQ(ReadBytes(file_), first + "k3B9x - 14/12/2023 09:15:02.123 - USER ACTION - Versão\r\n");
}

// An executable folder such as C:\Users\João\...: the folder "Logs" and the
// day's file are made there, not in a look-alike named through the code page.
TEST_F(LogEncoding, LogInAFolderWithNonAsciiLetters) {
    ScratchDir dir(L"qb_balança");
    TLogTxt::SetBaseDirForTesting(dir.utf8());
    TLogTxt::Log("linha", lmApplicationMessage);
    TLogTxt::Log("outra", lmApplicationMessage);

    EXPECT_EQ(ReadBytes(dir.path() + L"Logs\\Log_20231214.txt"),
              "k3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - linha\r\n"
              "k3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - outra\r\n");
}

}  // namespace
}  // namespace qb::test
