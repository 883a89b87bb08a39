// The window's number texts.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "app/format.h"
#include "ui/screen_text.h"

namespace qb::ui {
namespace {

// Whole seconds become milliseconds, and text that can't be converted falls back to 3000. The
// largest accepted value is 2147483, as 2147483000 is still below the 32-bit limit of 2147483647.
// A minus sign is accepted, so "-1" gives -1000 and not the fallback.
TEST(ScreenText, TimeOutTextToMilliseconds) {
    const std::pair<const char*, int> cases[] = {
        {"6", 6000},           {"0", 0},      {"20", 20000}, {"", 3000}, {"abc", 3000}, {"2147483", 2147483000},
        {"2147484", 3000},  // the product no longer fits 32 bits
        {"99999999999", 3000}, {"-1", -1000}, {"1.5", 3000},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(TimeOutEmMs(text), ms) << text;
}

TEST(ScreenText, IntegerConversionNamesTheTextThatFailed) {
    EXPECT_EQ(TextoParaInteiroOuErro("9600"), 9600);
    EXPECT_EQ(TextoParaInteiroOuErro("+7"), 7);
    // A sign with no digits, a space inside and a leading letter all fail; the empty text is
    // quoted as ''.
    for (const char* bad : {"", "-", "96 00", "x1"}) {
        try {
            TextoParaInteiroOuErro(bad);
            // Reached only when nothing was thrown. It doesn't end the test, so the remaining
            // texts are still tried.
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
        }
    }
}

TEST(ScreenText, WeightWithThreeDecimalsInTheRegionalSeparator) {
    platform::RegionalSettings comma;
    comma.decimalSeparator = ',';
    // The setting outlives this call, so the test must reach the reset at its end; EXPECT checks,
    // unlike ASSERT ones, let it get there.
    SetRegionalForTesting(comma);
    // A value that rounds to zero loses its minus sign: -0.0004 gives "0,000", but -0.4 keeps it.
    // Thousands are not grouped.
    const std::pair<double, const char*> cases[] = {
        {1.5, "1,500"},     {0.0, "0,000"},   {-9.0, "-9,000"},          {0.0004, "0,000"},
        {-0.0004, "0,000"}, {-0.4, "-0,400"}, {12345.6789, "12345,679"}, {0.0005, "0,001"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(PesoTresDecimais(value), text) << value;
    platform::RegionalSettings point;
    SetRegionalForTesting(point);
    EXPECT_EQ(PesoTresDecimais(1.5), "1.500");
    ResetRegionalForTesting();
}

// The advice under a port that would not open points at the fix: an access
// right for a refused port, the cable and other programs otherwise.
TEST(ScreenText, ActivationFailureAdvisesByTheReason) {
    struct Case {
        const char* erro;
        const char* motivo;
        const char* conselho;
    };
    // A known error number is replaced by a plain reason, while a text without one, as in the last
    // case, is passed on whole as the reason.
    const Case cases[] = {
        {"Communication error 13: Permission denied", "o usuário não tem permissão para abrir a porta",
         "Peça ao administrador acesso à porta para este usuário (no Linux, o grupo dialout) e entre de novo na "
         "sessão."},
        {"Communication error 16: Device or resource busy", "a porta está em uso por outro programa",
         "Verifique o cabo, a porta escolhida e se outro programa está usando a porta."},
        {"Porta COM5 não encontrada", "Porta COM5 não encontrada",
         "Verifique o cabo, a porta escolhida e se outro programa está usando a porta."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextoFalhaAoAtivar("COM5", c.erro),
                  std::string("Não foi possível ativar a balança na porta COM5: ") + c.motivo + ".\n" + c.conselho)
            << c.erro;
}

// U+2060 is an invisible joiner that forbids a line break where it stands. It goes after each
// slash, backslash and hyphen of a path, so "by-id/" gets two. "bem-vindo," has a hyphen but no
// slash, so it stays as it is.
TEST(ScreenText, PathsStayOnOneLineAndOtherWordsMayBreak) {
    const std::string wj = "\u2060";
    const std::pair<const char*, std::string> cases[] = {
        {"porta /dev/serial/by-id/usb-FTDI-if00: em uso", "porta /" + wj + "dev/" + wj + "serial/" + wj + "by-" + wj +
                                                              "id/" + wj + "usb-" + wj + "FTDI-" + wj + "if00: em uso"},
        {"pasta:\nC:\\Quemba\\Logs", "pasta:\nC:\\" + wj + "Quemba\\" + wj + "Logs"},
        {"bem-vindo, sem caminho", "bem-vindo, sem caminho"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CaminhosSemQuebra(text), expected) << text;
}

}  // namespace
}  // namespace qb::ui
