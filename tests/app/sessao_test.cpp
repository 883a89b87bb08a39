/*
 * Exercises loading and saving of the settings held in the global record Sessao. Each test writes
 * a settings file into a temporary folder, or leaves it absent, calls BuscaConfiguracoesIni, and
 * compares the record's fields, the file's exact bytes, or both. Loading is not read-only: it
 * writes a store id back when the file has none, so even tests that never save see the file
 * change. Because the record is shared by the whole process, the fixture clears it before and
 * after each test. The later tests cover single-key writes, refused files, leftover temporary
 * files and parallel writers.
 */
#include "app/sessao.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/errors.h"
#include "app/format.h"
#include "app/ini_file.h"
#include "app/log.h"
#include "app/util.h"
#include "platform/files.h"
#include "test_support.h"

namespace qb {
namespace {

using test::At;

// Each test gets an empty record, its own folder, a fixed clock and the
// dd/mm/yyyy regional settings.
class SessaoTest : public ::testing::Test {
protected:
    // The body can already use dir_ because members are constructed before it runs. The folder
    // must be redirected before a test calls the load, or the load would not look at the file that
    // conf() names.
    SessaoTest() : clock_(At(2024, 3, 10, 14, 30, 15, 250)) {
        TUtil::SetBalancaDirForTesting(dir_.dir());
        SetRegionalForTesting({',', '.', '/', ':', "dd/mm/yyyy", "hh:nn:ss"});
        Sessao.Clear();
    }
    // Runs while dir_ and clock_ still exist, since members are destroyed after this body. The
    // overrides are process-wide, so one left in place would leak into whichever test runs next.
    ~SessaoTest() override {
        Sessao.Clear();
        ResetRegionalForTesting();
        TUtil::SetBalancaDirForTesting("");
    }
    std::string conf() const { return dir_.file(NOME_INI_CONF); }
    // The clock stands still, so expected times can be compared for equality down to the
    // millisecond.
    DateTime now() { return clock_.clock().Now(); }

    test::TempDir dir_;
    test::ScopedClock clock_;
};

TEST_F(SessaoTest, NoFileGivesDefaultsAndCreatesTheFileWithTheStoreId) {
    Sessao.BuscaConfiguracoesIni();
    // Comparing the whole file shows that the store id is the one default written back; the other
    // defaults live only in the record until a save.
    EXPECT_EQ(test::ReadAll(conf()), "[Config]\r\nIdStore=0\r\n");
    EXPECT_EQ(Sessao.IdStore(), "0");
    EXPECT_EQ(Sessao.UrlWebService, QB_DEFAULT_URL_WEBSERVICE);
    EXPECT_FALSE(Sessao.GravaLogsExecucao);
    EXPECT_EQ(Sessao.ModeloBalanca, "Nenhum");
    EXPECT_EQ(Sessao.HandShakeBalanca, "Nenhum");
    EXPECT_EQ(Sessao.ParityBalanca, "none");
    EXPECT_EQ(Sessao.StopBitsBalanca, "s1");
    EXPECT_EQ(Sessao.DataBitsBalanca, "8");
    EXPECT_EQ(Sessao.BaudRateBalanca, "9600");
    EXPECT_EQ(Sessao.PortaSerialBalanca, "");
    EXPECT_EQ(Sessao.TimeOutBalanca, 6);  // a first install can weigh
    EXPECT_TRUE(Sessao.AtualizadoComSetup);
    // Missing dates default to an offset from the current time, not to a fixed day: from
    // 10/03/2024 14:30:15.250, ten days back is 29/02/2024 and fifty days back is 20/01/2024, both
    // at the same time of day.
    EXPECT_EQ(Sessao.UltimaAtualizacaoPendo(), now() - std::chrono::days(10));
    EXPECT_EQ(Sessao.DataUltimaAtualizacao, now() - std::chrono::days(50));
    EXPECT_EQ(Sessao.PortaApi, "");
}

TEST_F(SessaoTest, ReadsTheKeysOfAnExistingFile) {
    // Sections and some keys are deliberately in another case and order than the program writes
    // them, so the lookup has to ignore both.
    test::WriteAll(
        conf(),
        "[integracao]\r\nurlwebservice=https://exemplo/v1\r\nUltimaAtualizacaoPendo=01/03/2024 08:00:00\r\n"
        "[config]\r\nidstore=123\r\nGravaLogsExecucao=0x1\r\nDataUltimaAtualizacao=09/03/2024\r\n"
        "[Balanca]\r\nModeloBalanca=Toledo\r\nHandShakeBalanca=RTS/CTS\r\nParityBalanca=even\r\n"
        "StopBitsBalanca=s1,5\r\nDataBitsBalanca=7\r\nBaudRateBalanca=4800\r\n"
        "PortaSerialBalanca=/dev/ttyUSB0\r\nTimeOutBalanca=0x0F\r\n[InstallSettings]\r\nAtualizadoComSetup=s\r\n");
    Sessao.BuscaConfiguracoesIni();
    EXPECT_EQ(Sessao.UrlWebService, "https://exemplo/v1");
    // Day comes first: 01/03 is 1 March, not 3 January.
    EXPECT_EQ(Sessao.UltimaAtualizacaoPendo(), At(2024, 3, 1, 8));
    EXPECT_EQ(Sessao.IdStore(), "123");
    // The flag is parsed as an integer, hexadecimal included, and a non-zero result means true.
    EXPECT_TRUE(Sessao.GravaLogsExecucao);
    // A date with no time part reads as midnight.
    EXPECT_EQ(Sessao.DataUltimaAtualizacao, At(2024, 3, 9));
    EXPECT_EQ(Sessao.ModeloBalanca, "Toledo");
    EXPECT_EQ(Sessao.HandShakeBalanca, "RTS/CTS");
    EXPECT_EQ(Sessao.ParityBalanca, "even");
    EXPECT_EQ(Sessao.StopBitsBalanca, "s1,5");
    EXPECT_EQ(Sessao.DataBitsBalanca, "7");
    EXPECT_EQ(Sessao.BaudRateBalanca, "4800");
    EXPECT_EQ(Sessao.PortaSerialBalanca, "/dev/ttyUSB0");
    // 0x0F is 15, inside the accepted range of 0 to 20, so it is kept unchanged.
    EXPECT_EQ(Sessao.TimeOutBalanca, 15);
    EXPECT_FALSE(Sessao.AtualizadoComSetup);  // only a capital S is true
}

TEST_F(SessaoTest, UnreadableValuesGiveTheirDefaults) {
    // Flags are numbers, so the word "true" is unreadable and gives false while 2 gives true. "$A"
    // is the dollar form of hexadecimal, hence 10. The column a case does not set holds that key's
    // default.
    struct Case {
        const char* line;  // in [Config] or [Balanca]
        bool logs;
        std::int32_t timeout;
    } cases[] = {
        {"[Config]\r\nGravaLogsExecucao=true\r\n", false, 6}, {"[Config]\r\nGravaLogsExecucao=2\r\n", true, 6},
        {"[Balanca]\r\nTimeOutBalanca=abc\r\n", false, 6},    {"[Balanca]\r\nTimeOutBalanca=\r\n", false, 6},
        {"[Balanca]\r\nTimeOutBalanca=$A\r\n", false, 10},
    };
    // The record is not cleared between cases, so a load must also reset keys the new file lacks:
    // the second case leaves the log flag true, and the third expects it false again.
    for (const auto& c : cases) {
        test::WriteAll(conf(), c.line);
        Sessao.BuscaConfiguracoesIni();
        EXPECT_EQ(Sessao.GravaLogsExecucao, c.logs) << c.line;
        EXPECT_EQ(Sessao.TimeOutBalanca, c.timeout) << c.line;
    }
}

// The load runs before the run has its identifier: its line is written
// with the identifier, just before the start line.
TEST_F(SessaoTest, TimeOutOutsideWhatTheScreenAcceptsIsUsedAsTheNearestBoundAndLogged) {
    // Log output goes to the same temporary folder, which keeps the day's file free of lines from
    // elsewhere.
    TLogTxt::SetBaseDirForTesting(dir_.dir());
    struct Case {
        const char* value;
        std::int32_t used;
        const char* logLine;  // empty: nothing logged
    } cases[] = {
        {"20", 20, ""},
        {"0", 0, ""},
        {"30", 20, "TSessao.BuscaConfiguracoesIni - TimeOutBalanca=30 fora da faixa de 0 a 20; usado 20"},
        {"-3", 0, "TSessao.BuscaConfiguracoesIni - TimeOutBalanca=-3 fora da faixa de 0 a 20; usado 0"},
    };
    const std::string log = TLogTxt::FileNameFor(2024, 3, 10);
    for (const auto& c : cases) {
        // what this case adds to the day's log (the writer keeps the file open)
        const std::size_t before = std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0;
        test::WriteAll(conf(), std::string("[Balanca]\r\nTimeOutBalanca=") + c.value + "\r\n");
        // Recreates the state at program start, when a load has no identifier to put on a log
        // line. The out-of-range message must therefore wait for the first Log call after the
        // identifier is set.
        Sessao.Identificador.clear();
        Sessao.BuscaConfiguracoesIni();
        EXPECT_EQ(Sessao.TimeOutBalanca, c.used) << c.value;
        Sessao.Identificador = "k3B9x";
        TLogTxt::Log("QuembaBalanca Iniciado", lmApplicationMessage);
        // All cases append to the same day's file; cutting at the earlier size leaves only this
        // case's lines.
        const std::string logged = test::ReadAll(log).substr(before);
        const std::string start = "k3B9x - 10/03/2024 14:30:15.250 - APP MESSAGE - QuembaBalanca Iniciado\r\n";
        if (*c.logLine == '\0') {
            EXPECT_EQ(logged, start) << c.value;
        } else {
            EXPECT_EQ(logged,
                      "k3B9x - 10/03/2024 14:30:15.250 - APP MESSAGE - " + std::string(c.logLine) + "\r\n" + start);
        }
        // The file keeps what was written by hand until the user saves.
        EXPECT_EQ(IniFile(conf()).ReadString("Balanca", "TimeOutBalanca", ""), c.value);
    }
    // The fixture's destructor does not restore the log folder, so this test has to do it.
    TLogTxt::SetBaseDirForTesting("");
}

// A value that does not fit the regional format is treated like a missing key: no error, and the
// same 50 and 10 day offsets.
TEST_F(SessaoTest, DateUnderAnotherRegionalFormatReadsAsTheDefault) {
    test::WriteAll(conf(),
                   "[Config]\r\nDataUltimaAtualizacao=2024-03-09 10:00:00\r\n"
                   "[Integracao]\r\nUltimaAtualizacaoPendo=nunca\r\n");
    Sessao.BuscaConfiguracoesIni();
    EXPECT_EQ(Sessao.DataUltimaAtualizacao, now() - std::chrono::days(50));
    EXPECT_EQ(Sessao.UltimaAtualizacaoPendo(), now() - std::chrono::days(10));
}

// The twelve are two keys in Config, one in Integracao, eight in Balanca and one in
// InstallSettings. Neither date is among them, so a full save cannot overwrite a time stamp.
TEST_F(SessaoTest, FullSaveWritesTwelveKeysAndLeavesTheRest) {
    const std::string before =
        "[Outros]\r\nChave=valor\r\n[Config]\r\nDataUltimaAtualizacao=01/01/2024 10:00:00\r\nExtra=1\r\n"
        "[Integracao]\r\nUltimaAtualizacaoPendo=02/01/2024 11:00:00\r\n";
    test::WriteAll(conf(), before);
    Sessao.BuscaConfiguracoesIni();
    Sessao.ModeloBalanca = "Urano";
    Sessao.TimeOutBalanca = 5;
    Sessao.GravaLogsExecucao = true;
    Sessao.SalvaConfiguracoesIni();

    // Existing lines keep their place, new keys go to the end of their section, and new sections
    // go to the end of the file. IdStore precedes GravaLogsExecucao because the load had already
    // added it. The two flags are stored differently: 1 for one, S or N for the other.
    EXPECT_EQ(
        test::ReadAll(conf()),
        "[Outros]\r\nChave=valor\r\n"
        "[Config]\r\nDataUltimaAtualizacao=01/01/2024 10:00:00\r\nExtra=1\r\nIdStore=0\r\nGravaLogsExecucao=1\r\n"
        "[Integracao]\r\nUltimaAtualizacaoPendo=02/01/2024 11:00:00\r\nUrlWebService=" QB_DEFAULT_URL_WEBSERVICE
        "\r\n"
        "[Balanca]\r\nModeloBalanca=Urano\r\nHandShakeBalanca=Nenhum\r\nParityBalanca=none\r\nStopBitsBalanca=s1\r\n"
        "DataBitsBalanca=8\r\nBaudRateBalanca=9600\r\nPortaSerialBalanca=\r\nTimeOutBalanca=5\r\n"
        "[InstallSettings]\r\nAtualizadoComSetup=S\r\n");

    // A lower-case "s" was read as false and is saved as "N".
    test::WriteAll(conf(), "[InstallSettings]\r\nAtualizadoComSetup=s\r\n");
    Sessao.BuscaConfiguracoesIni();
    Sessao.SalvaConfiguracoesIni();
    EXPECT_EQ(IniFile(conf()).ReadString("InstallSettings", "AtualizadoComSetup", ""), "N");
}

TEST_F(SessaoTest, SingleKeyWritesUseTheRegionalDateForm) {
    Sessao.BuscaConfiguracoesIni();
    Sessao.GravaDataAtualiza();
    // The record keeps the .250 milliseconds, while the text in the file stops at whole seconds.
    EXPECT_EQ(Sessao.DataUltimaAtualizacao, now());
    // A midnight value is written as a bare date, the form that reads back as midnight.
    Sessao.setUltimaAtualizacaoPendo(At(2024, 3, 10));
    Sessao.SetIdStore("987");
    EXPECT_EQ(test::ReadAll(conf()),
              "[Config]\r\nIdStore=987\r\nDataUltimaAtualizacao=10/03/2024 14:30:15\r\n"
              "[Integracao]\r\nUltimaAtualizacaoPendo=10/03/2024\r\n");
    EXPECT_EQ(Sessao.IdStore(), "987");
    EXPECT_EQ(Sessao.UltimaAtualizacaoPendo(), At(2024, 3, 10));
}

TEST_F(SessaoTest, LoadingStopsAtTheFailedStoreIdWrite) {
    // A read-only settings file (no write bit: refused even to root) is read,
    // and the store id written back fails.
    test::WriteAll(conf(), "[Balanca]\r\nModeloBalanca=Urano\r\n");
    std::filesystem::permissions(conf(), std::filesystem::perms::owner_read);
    // Emptied so that the default found afterwards can only have come from this load.
    Sessao.UrlWebService = "";
    try {
        Sessao.BuscaConfiguracoesIni();
        FAIL() << "loading did not fail";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(conf()), std::string::npos) << e.what();
    }
    // Fields read before the store id are set, the ones after are not.
    EXPECT_EQ(Sessao.UrlWebService, QB_DEFAULT_URL_WEBSERVICE);
    EXPECT_EQ(Sessao.FIdStore, "0");
    // The file does say Urano, but the Balanca section is read after the store id write that
    // threw.
    EXPECT_EQ(Sessao.ModeloBalanca, "");
}

// A settings file another account could have written is not read and never
// written: the defaults apply, time stamps stay in the record, and saving
// says why it cannot.
TEST_F(SessaoTest, AFileOthersCouldHaveWrittenIsLeftAloneAndTheDefaultsUsed) {
    const std::string planted =
        "[Integracao]\r\nUrlWebService=https://atacante.example/v1\r\n[Config]\r\nIdStore=9\r\n";
    test::WriteAll(conf(), planted);
    // Adds one permission bit and keeps the rest, so the file stays readable to its owner and is
    // refused only for being writable by others.
    std::filesystem::permissions(conf(), std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    if (platform::PathDelimiter() == '\\')
        GTEST_SKIP() << "Windows: access lists, not mode bits, open a file to others";
    Sessao.BuscaConfiguracoesIni();
    EXPECT_EQ(Sessao.UrlWebService, QB_DEFAULT_URL_WEBSERVICE);
    EXPECT_EQ(Sessao.IdStore(), "0");
    EXPECT_NE(Sessao.ignoredSettingsReason_.find(conf()), std::string::npos);
    // A time stamp is recorded without the user asking, so it must not fail here; the explicit
    // saves below have to report the refusal.
    EXPECT_NO_THROW(Sessao.GravaDataAtualiza());
    EXPECT_EQ(Sessao.DataUltimaAtualizacao, now());
    EXPECT_THROW(Sessao.SalvaConfiguracoesIni(), Error);
    EXPECT_THROW(Sessao.SetIdStore("123"), Error);
    EXPECT_EQ(test::ReadAll(conf()), planted);
}

TEST_F(SessaoTest, LoadingFirstRemovesTheTemporaryFilesOfKilledWrites) {
    // What a process killed in the middle of a write leaves behind: the
    // writer's temporary name is "conf.XXXXXX" on POSIX and
    // "conf.<pid>.<n>.tmp" on Windows. Each platform removes its own kind
    // and leaves the other, like any file someone else put there.
    const std::string posixStale = conf() + ".q7WxZ2";
    const std::string windowsStale = conf() + ".4242.0.tmp";
    test::WriteAll(posixStale, "[Config]\r\nIdSt");
    test::WriteAll(windowsStale, "[Config]\r\nIdSt");
    // "backup" has six characters, as many as the POSIX temporary suffix, so the cleanup cannot go
    // by length alone.
    test::WriteAll(conf() + ".backup", "a copy someone made");
    Sessao.BuscaConfiguracoesIni();
    // Comparing the two results for inequality works on either platform: removing both or keeping
    // both fails.
    EXPECT_NE(std::filesystem::exists(posixStale), std::filesystem::exists(windowsStale))
        << "exactly one of the two is this platform's temporary file";
    EXPECT_TRUE(std::filesystem::exists(conf() + ".backup"));
    EXPECT_TRUE(std::filesystem::exists(conf()));
}

TEST_F(SessaoTest, ConcurrentStoreIdWritesKeepTheFileWhole) {
    // Creates the file first, so the threads only ever replace an existing value.
    Sessao.BuscaConfiguracoesIni();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                // Values do not overlap between threads: 0 to 24, 100 to 124, 200 to 224 and 300
                // to 324.
                Sessao.SetIdStore(std::to_string(t * 100 + i));
                (void)Sessao.IdStore();
            }
        });
    for (auto& th : threads) th.join();
    const std::string content = test::ReadAll(conf());
    // Which thread finishes last is unpredictable, so the file is compared with the record. They
    // agree only if the field and the file are updated in the same order for every call.
    EXPECT_EQ(content, "[Config]\r\nIdStore=" + Sessao.IdStore() + "\r\n");
}

}  // namespace
}  // namespace qb
