#include "app/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "app/format.h"
#include "app/sessao.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "log_fixture.h"
#include "test_support.h"

namespace qb {
namespace {

using test::At;

TEST_F(LogTest, FirstLineCreatesFolderAndFileWithTheLineFormat) {
    EXPECT_EQ(dayFile(2023, 12, 14), dir_.dir() + "Logs" + platform::PathDelimiter() + "Log_20231214.txt");
    TLogTxt::Log("QuembaBalanca Iniciado - Versão: 1.4.2. Identificador k3B9x", lmApplicationMessage);
    // A new file is in the ANSI code page, without a byte-order mark.
    EXPECT_EQ(today(), platform::Utf8ToAnsi("k3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - QuembaBalanca Iniciado - "
                                            "Versão: 1.4.2. Identificador k3B9x\r\n"));
}

TEST_F(LogTest, EveryLevelHasItsElevenCharacterTag) {
    Sessao.GravaLogsExecucao = true;
    const std::pair<TLogMessage, const char*> levels[] = {
        {lmUserAction, "USER ACTION"},         {lmApplicationError, "APP ERROR  "},
        {lmApplicationDebug, "APP DEBUG  "},   {lmApplicationMessage, "APP MESSAGE"},
        {lmApplicationWarning, "APP WARNING"},
    };
    std::string expected;
    for (const auto& [level, tag] : levels) {
        EXPECT_EQ(std::string(TLogTxt::Tag(level)).size(), 11u);
        TLogTxt::Log("m", level);
        expected += std::string("k3B9x - 14/12/2023 09:15:02.123 - ") + tag + " - m\r\n";
    }
    EXPECT_EQ(today(), expected);
}

TEST_F(LogTest, DebugLinesOnlyWhileTheSettingIsOn) {
    TLogTxt::Log("oculto", lmApplicationDebug);
    EXPECT_FALSE(std::filesystem::exists(dir_.dir() + "Logs")) << "a debug line created the folder";
    Sessao.GravaLogsExecucao = true;
    TLogTxt::Log("visivel", lmApplicationDebug);
    EXPECT_EQ(today(), "k3B9x - 14/12/2023 09:15:02.123 - APP DEBUG   - visivel\r\n");
}

TEST_F(LogTest, UsesTheRegionalSeparatorsInTheStamp) {
    SetRegionalForTesting({',', '.', '.', '.', "dd/mm/yyyy", "hh:nn:ss"});
    TLogTxt::Log("x", lmUserAction);
    EXPECT_EQ(today(), "k3B9x - 14.12.2023 09.15.02.123 - USER ACTION - x\r\n");
}

TEST_F(LogTest, MidnightStartsTheNextDaysFile) {
    clock_.clock().Set(At(2023, 12, 31, 23, 59, 59, 999));
    TLogTxt::Log("antes", lmApplicationMessage);
    clock_.clock().Set(At(2024, 1, 1));
    TLogTxt::Log("depois", lmApplicationMessage);
    EXPECT_EQ(test::ReadAll(dayFile(2023, 12, 31)), "k3B9x - 31/12/2023 23:59:59.999 - APP MESSAGE - antes\r\n");
    EXPECT_EQ(test::ReadAll(dayFile(2024, 1, 1)), "k3B9x - 01/01/2024 00:00:00.000 - APP MESSAGE - depois\r\n");
}

TEST_F(LogTest, ExistingFilesKeepTheirEncodingAndLines) {
    std::filesystem::create_directories(dir_.dir() + "Logs");
    struct Case {
        std::string before;
        std::string added;  // bytes that the new line "ã" adds
    } cases[] = {
        // UTF-8 with its mark stays UTF-8.
        {"\xEF\xBB\xBF"
         "linha\r\n",
         "k3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - \xC3\xA3\r\n"},
        // UTF-16 little endian with its mark stays UTF-16.
        {std::string("\xFF\xFE"
                     "a\0\r\0\n\0",
                     8),
         [] {
             std::string s;
             for (char c : std::string("k3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - ")) s += std::string{c, '\0'};
             return s + std::string("\xE3\0\r\0\n\0", 6);
         }()},
        // A last line cut off before its break gets one first.
        {"cortada", "\r\nk3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - " + platform::Utf8ToAnsi("ã") + "\r\n"},
    };
    for (const auto& c : cases) {
        TLogTxt::SetBaseDirForTesting(dir_.dir());  // the same line again is no repeat here
        test::WriteAll(dayFile(2023, 12, 14), c.before);
        TLogTxt::Log("ã", lmApplicationMessage);
        EXPECT_EQ(today(), c.before + c.added);
    }
}

TEST_F(LogTest, ConcurrentLinesAreWholeAndNoneIsLost) {
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                TLogTxt::Log("thread " + std::to_string(t) + " linha " + std::to_string(i) + " fim", lmUserAction);
        });
    for (auto& th : threads) th.join();

    const std::string content = today();
    std::vector<int> next(kThreads, 0);
    std::size_t pos = 0, lines = 0;
    const std::string head = "k3B9x - 14/12/2023 09:15:02.123 - USER ACTION - thread ";
    while (pos < content.size()) {
        const auto end = content.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = content.substr(pos, end - pos);
        ASSERT_EQ(line.rfind(head, 0), 0u) << line;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + head.size(), "%d linha %d fim", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++) << "lines of one thread out of order";
        ++lines;
        pos = end + 2;
    }
    EXPECT_EQ(lines, std::size_t(kThreads * kLines));
}

TEST_F(LogTest, UnwritableFolderIsSilent) {
    test::WriteAll(dir_.file("arquivo"), "x");
    TLogTxt::SetBaseDirForTesting(dir_.file("arquivo") + "/");  // "Logs" cannot be made under a file
    EXPECT_NO_THROW(TLogTxt::Log("perdida", lmApplicationError));
    EXPECT_EQ(test::ReadAll(dir_.file("arquivo")), "x");
}

// A client that makes every request fail must not fill the disk: the same
// error or refusal (same level, same text) is written once a minute at most,
// and the next one written says how many were left out and when.
TEST_F(LogTest, ARepeatedErrorIsWrittenOnceAMinuteWithTheCountAndItsSpan) {
    const std::string head = "k3B9x - 14/12/2023 09:";
    TLogTxt::Log("Porta COM3 ausente", lmApplicationError);
    for (int second : {10, 20, 30, 40, 50}) {
        clock_.clock().Set(At(2023, 12, 14, 9, 15, second, 0));
        TLogTxt::Log("Porta COM3 ausente", lmApplicationError);
    }
    TLogTxt::Log("Porta COM3 ausente", lmApplicationWarning);  // another level: another line
    TLogTxt::Log("Porta COM4 ausente", lmApplicationError);    // another text: another line
    clock_.clock().Set(At(2023, 12, 14, 9, 16, 1, 0));         // 59 s after the first: still left out
    TLogTxt::Log("Porta COM3 ausente", lmApplicationError);
    EXPECT_EQ(today(), head + "15:02.123 - APP ERROR   - Porta COM3 ausente\r\n" + head +
                           "15:50.000 - APP WARNING - Porta COM3 ausente\r\n" + head +
                           "15:50.000 - APP ERROR   - Porta COM4 ausente\r\n");
    // Minutes later, the count gives the span the copies were left out in.
    clock_.clock().Set(At(2023, 12, 14, 9, 20, 2, 200));
    TLogTxt::Log("Porta COM3 ausente", lmApplicationError);
    TLogTxt::Log("Porta COM3 ausente", lmApplicationError);
    const std::string all = today();
    EXPECT_EQ(all.substr(all.find("\r\n", all.find("COM4")) + 2),
              head +
                  "20:02.200 - APP ERROR   - Porta COM3 ausente (repetida 6 vezes sem registro entre 09:15:10 e "
                  "09:16:01)\r\n");
}

// Only what a flood can repeat is folded: errors, warnings and refusals.
// Every weighing (detailed log) and every action of the technician is kept.
TEST_F(LogTest, OnlyErrorsAndRefusalsAreFolded) {
    Sessao.GravaLogsExecucao = true;
    struct Case {
        TLogMessage level;
        const char* text;
        int written;  // of three in a row
    } cases[] = {
        {lmApplicationDebug, "Balanca1LePeso - Leitura OK! Peso: 2,350", 3},
        {lmUserAction, "btDetectarClick - Detectando a balança na porta /dev/ttyUSB0", 3},
        {lmApplicationMessage, "Pendo Atualizado com sucesso.", 3},
        {lmApplicationMessage, "quembaBalanca - Requisição recusada: Host não permitido: x", 1},
        {lmApplicationError, "quembaBalanca - IdHTTPServer1CommandGet: erro", 1},
        {lmApplicationWarning, "Configuração de teste ignorada", 1},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) TLogTxt::Log(c.text, c.level);
        const std::string all = today(), text = platform::Utf8ToAnsi(c.text);  // a new file is in ANSI
        int found = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++found;
        EXPECT_EQ(found, c.written) << c.text;
    }
}

// A day's file stops growing at its limit, with one line saying so; the
// next day's file starts afresh.
TEST_F(LogTest, ADaysFileStopsAtItsLimitWithOneLineAndTheNextDayStartsAfresh) {
    const std::string line = "k3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - linha\r\n";
    const std::string notice =
        "k3B9x - 14/12/2023 09:15:02.123 - APP MESSAGE - Log do dia atingiu o limite de 64 KB; as próximas linhas "
        "deste dia não são gravadas\r\n";
    const std::int64_t limit = std::int64_t(64) << 10;
    TLogTxt::SetDayLimitForTesting(limit);
    const std::size_t fits = std::size_t(limit) / line.size();
    for (std::size_t i = 0; i < fits + 100; ++i) TLogTxt::Log("linha", lmApplicationMessage);
    TLogTxt::Log("um erro", lmApplicationError);
    std::string expected;
    for (std::size_t i = 0; i < fits; ++i) expected += line;
    EXPECT_EQ(today(), expected + platform::Utf8ToAnsi(notice));

    clock_.clock().Set(At(2023, 12, 15, 0, 0, 0, 0));
    TLogTxt::Log("novo dia", lmApplicationMessage);
    EXPECT_EQ(test::ReadAll(dayFile(2023, 12, 15)), "k3B9x - 15/12/2023 00:00:00.000 - APP MESSAGE - novo dia\r\n");
}

// The day's file is kept open between lines; removed or replaced by someone,
// it is opened again by its name (looked at once a second at most).
}  // namespace
}  // namespace qb
