// Reply tables of the other scale makers.
#include <gtest/gtest.h>

#include "app/format.h"
#include "drivers/driver_test_support.h"
#include "scale/drivers/balanca_afts.h"
#include "scale/drivers/balanca_alfa.h"
#include "scale/drivers/balanca_capital.h"
#include "scale/drivers/balanca_digitron.h"
#include "scale/drivers/balanca_digitron_ul.h"
#include "scale/drivers/balanca_lenke_lk2500.h"
#include "scale/drivers/balanca_libratek_wt3000ir.h"
#include "scale/drivers/balanca_lider.h"
#include "scale/drivers/balanca_lucas_tec.h"
#include "scale/drivers/balanca_magellan.h"
#include "scale/drivers/balanca_magna.h"
#include "scale/drivers/balanca_marel_cg62xl.h"
#include "scale/drivers/balanca_marte.h"
#include "scale/drivers/balanca_micheletti.h"
#include "scale/drivers/balanca_muller.h"
#include "scale/drivers/balanca_precision.h"
#include "scale/drivers/balanca_rinnert.h"
#include "scale/drivers/balanca_saturno.h"
#include "scale/drivers/balanca_weigh_tru_test.h"

namespace qb::scale {
namespace {

using test::DriverTest;
using test::RegionalWith;

// Feeds literal replies to the drivers of the other makers and compares the weight in kilograms or
// the state code each returns: -1 for a moving load, -2 for a negative weight, -10 for overload. A
// reply that cannot be read gives -9 with some drivers and 0 with others, so the tables fix that
// choice for each class. ExpectTable builds a new driver for every row, so no row depends on the
// one before; tests about state kept between replies build their own driver. The machine's decimal
// separator is a point unless a test sets another.
TEST_F(DriverTest, LucasTecReadsTheTaggedValues) {
    // The reply with 1.000 gross and 2.000 tare carries no sign: the driver gets -2 by comparing
    // the two values.
    ExpectTable<TBalancaLucasTec>({
        {"\x02PB 2.350 kg B 0.000 kg T 2.350 kg L\r", 2.35},  // net when above 0
        {"\x02PB 2.350 kg B 0.000 kg T 0.000 kg L", 2.35},    // else gross
        {"\x02PB 2350 kg B 0 kg T 0 kg L", 2.35},             // integers are grams
        {"\x02PB 2,350 kg B 0,000 Kg T", 2.35},               // tags found in any case
        {"\x02PB 1.000 kg B 2.000 kg T 0.000 kg L", -2},      // tare above gross
        {"\x02PB 2.350 kg L", 0},                             // no "kg B "
        {"\x02PB 2.350 kg B", 0},                             // "kg B" without the blank
        {"\x02"
         "2.350 kg B 0 kg T",
         0},                       // first word: no blank before it
        {"PB 1.250 kg B ", 1.25},  // no STX: the whole reply
        {"", 0},
    });
}

TEST_F(DriverTest, MagnaReadsBetweenTheLastTabAndTheLastCr) {
    ExpectTable<TBalancaMagna>({
        {"\t 1.500kg\r", 1.5},
        {"\t 1500kg\r", 1.5},
        {"x\tjunk\t 2,250 kg\r", 2.25},
        {"\t 12.3456789012kg\r", 0.01234},  // a long field: its first six characters, divided by 1000
        {"\t NNNNNkg\r", -2},
        {"\t IIIIIkg\r", 0},
        {"", 0},
    });
}

TEST_F(DriverTest, DigitronReadsHundredthsBetweenStxAndEtx) {
    // Digits alone are divided by 100, so 01500 gives 15; a text with a point is taken as it
    // stands. The literals are split after \x02 because a hex escape swallows every hex digit that
    // follows it.
    ExpectTable<TBalancaDigitron>({
        {"\x02"
         "01500\x03",
         15},
        {"\x02"
         "00150\x03",
         1.5},
        {"\x02"
         "01.50\x03",
         1.5},
        {"\x02IIIII\x03", -1},
        {"\x02NNNNN\x03", -2},
        {"\x02SSSSS\x03", -10},
        {"\x02?????\x03", -9},
        {"\x02\x03", -9},
        {"", -9},
    });
}

TEST_F(DriverTest, MagellanReadsShortAndLongFrames) {
    // A short frame may end in CR or ETX, and its bare digits are divided by 1000. In the long
    // frame the weight is characters three to eight; the ninth, '0' (0x30), has bit 3 clear and
    // keeps that divisor.
    ExpectTable<TBalancaMagellan>({
        {"\x02"
         "01.500\r",
         1.5},
        {"\x02"
         "01500\x03",
         1.5},
        {"\x02"
         "01,500\r",
         0},  // only the point is a decimal mark for this scale
        {"\x02IIIII\r", -1},
        {"\x02SSSSS\r", -10},
        {"xx001500"
         "0"
         "xxxxxxxxxxxxx",
         1.5},  // long frame, ninth character without bit 3
        {"", 0},
    });
}

TEST_F(DriverTest, MagellanSwitchesToHundredthsForTheRestOfItsLife) {
    TBalanca owner;
    TBalancaMagellan driver(&owner);
    // The same reply comes again after the long frame and then reads 15, ten times as much. Only
    // the divisor kept in the driver has changed, from 1000 to 100, which is why one driver must
    // serve all four calls.
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso("\x02"
                                                   "01500\r"),
                     1.5);
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso("xx001500"
                                                   "8"
                                                   "xxxxxxxxxxxxx"),
                     15);  // '8' has bit 3 set
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso("\x02"
                                                   "01500\r"),
                     15);
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso("\x02"
                                                   "01.500\r"),
                     1.5);  // a decimal text needs no divisor
}

TEST_F(DriverTest, LiderReadsTheLastFrameEndingInEOrIAndStx) {
    ExpectTable<TBalancaLider>({
        {"\x01"
         "001.500E\x02",
         1.5},
        {"\x01"
         "001.500I\x02",
         -1},
        {"\x01 01,500E\x02", 1.5},  // blanks read as zeros
        {"\x01"
         "002.000E\x02\x01"
         "001.500E\x02",
         1.5},  // the last frame
        {"\x01"
         "001.500E\x02\x01"
         "002",
         1.5},  // a frame still arriving is ignored
        {"\x01"
         "001.500e\x02",
         1.5},
        {"\x01"
         "0A1.500E\x02",
         0},
        {"\x01"
         "001.500X\x02",
         0},
        {"", 0},
    });
}

TEST_F(DriverTest, RinnertAndMullerDifferOnlyForAFieldCutShortOfItsEtx) {
    // The field runs from the sign to ETX, so six or seven characters read alike.
    ExpectTable<TBalancaRinnert>({
        {"+01.500\x03", 1.5},
        {"+001.500\x03", 1.5},
        {"+IIIIII\x03", -1},
        {"+NNNNNN\x03", -2},
        {"+SSSSSS\x03", -10},
        {"no sign", 0},
        {"", 0},
    });
    // The field is the seven characters after the sign. "01.500" and its ETX fit, giving 1.5;
    // "001.500" fills all seven and leaves ETX outside, so the point is dropped and 001500 reads
    // as 1500. In the same way "001,50" becomes 150.
    ExpectTable<TBalancaMuller>({
        {"+01.500\x03", 1.5},
        {"+001.500\x03", 1500},  // seven characters without ETX: digits only
        {"+IIIIII\x03", -1},
        {"+001,50", 150},
        {"", 0},
    });
}

TEST_F(DriverTest, SaturnoReadsHighBitDigitsWithThePointMachinesSeparator) {
    // Clearing bit 7 turns 0xB0 into '0' and 0xB5 into '5', so the first row is "001.5". Whole
    // numbers are not divided: nine characters of the long row give 1234567.
    ExpectTable<TBalancaSaturno>({
        {"\xB0\xB0\xB1.\xB5", 1.5},
        {"001.500\r\n", 1.5},
        {"[CR]001.500[LF]", 1.5},
        {"001.500E", 1.5},
        {"001.500kgO", 0},           // "KG" is no number
        {"0012345678901", 1234567},  // first nine characters
        {"001,5", 0},                // no normalisation: the comma is no separator here
        {"IIIII", -1},
        {"NNNNN", -2},
        {"SSSSS", -10},
        {"\r\n", 0},
        {"", 0},
    });
}

TEST_F(DriverTest, SaturnoFailsOnACommaMachineAsTheScaleSendsAPoint) {
    // Replaces the point machine that SetUp installed; TearDown resets it. A reply without a
    // separator reads the same on both machines.
    SetRegionalForTesting(RegionalWith(','));
    ExpectTable<TBalancaSaturno>({
        {"\xB0\xB0\xB1.\xB5", 0},
        {"001,5", 1.5},
        {"0015", 15},
    });
}

TEST_F(DriverTest, AftsReadsItsWeightBackwards) {
    // "005.1" reversed is "1.500". The state letter stands last, where the reversed text begins,
    // and ETX may be missing.
    ExpectTable<TBalancaAFTS>({
        {"\x02"
         "005.1  \x03",
         1.5},
        {"\x02"
         "005,1  ",
         1.5},
        {"\x02"
         "000000I",
         -1},
        {"\x02"
         "000000S",
         -10},
        {"\x02"
         "000000?",
         0},
        {"", 0},
    });
}

TEST_F(DriverTest, MichelettiAlfaAndCapitalCutAFixedField) {
    // Three characters are skipped and the next seven are the weight, so what follows them does no
    // harm.
    ExpectTable<TBalancaMicheletti>({
        {"\x02PP001.500", 1.5},
        {"\x02PP001,500xyz", 1.5},
        {"\x02PPIIIIIII", 0},  // no status letters on this scale
        {"", 0},
    });
    // The weight is the six characters after the first four. Digits alone are hundredths: 000150
    // gives 1.5.
    ExpectTable<TBalancaAlfa>({
        {"\x02PPP000150\x03", 1.5},
        {"\x02PPP0001.5", 1.5},
        {"\x02IIIIIIIII\x03", -1},  // the letter is taken from the whole frame
        {"\x02SSSSSSSSS\x03", -10},
        {"\x02N  ??????", -2},
        {"\x02PPP??????", 0},
        {"\x02PP", 0},
        {"", 0},
    });
    // Searching for the last E makes the driver pass over the earlier value 9.9 and read 002,000.
    ExpectTable<TBalancaCapital>({
        {"E001.500 \r", 1.5},
        {"E001.500", 1.5},
        {"AE9.9E002,000x\r", 2},  // after the last E
        {"E\r", 0},
        {"", 0},
    });
}

TEST_F(DriverTest, MarelReadsNineCharactersFromTheFourteenthAfterTheLastStx) {
    // The header contains an I, yet the first row below reads 1.5: a state letter counts only
    // inside the weight field.
    const std::string cabecalho = "ABCDEFGHIJKLM";  // 13 characters between STX and the weight
    ExpectTable<TBalancaMarelCG62XL>({
        {"\x02" + cabecalho + "    1.500\r", 1.5},
        {"\x02" + cabecalho + "     1500\r", 1500},  // divisor 1: integers are kilograms
        {"\x02old\x02" + cabecalho + "    2,000", 2},
        {"\x02" + cabecalho + "IIIIIIIII", -1},
        {"\x02" + cabecalho + "?????????", -9},
        {"\x02short", -9},
        {"", -9},
    });
}

TEST_F(DriverTest, MarelKeepsTheReplyFromTheLastStx) {
    TBalanca owner;
    TBalancaMarelCG62XL driver(&owner);
    // Interpreting a reply also trims the stored one: the text before the last STX is gone
    // afterwards.
    driver.InterpretarRepostaPeso("old\x02new");
    EXPECT_EQ(driver.UltimaResposta(), "\x02new");
}

TEST_F(DriverTest, PrecisionReadsStatusLetterOrStxFrames) {
    // The leading character is judged before the digits: "A001500" gives -1 although its digits
    // alone would give 1.5.
    ExpectTable<TBalancaPrecision>({
        {"\x02"
         "0001500\r",
         1.5},  // STX first: neither sign nor status letter
        {"X001500\r", 1.5},
        {"A001500\r", -1},
        {"@001500\r", -1},
        {"H001500\r", -2},
        {"t001500\r", -2},
        {"G001500\r", 0},
        {"F001500\r", 0},
        {"X00ABCD\r", 0},
        {"", 0},
    });
}

TEST_F(DriverTest, DigitronUlDropsItsLeadingMarkers) {
    // Each marker is tried once, in that order. For "FE001500" the turn of E has passed when F is
    // removed, so "E001500" remains and gives -9. These replies have no CR; frames closed by CR
    // follow the stream rules, where D means pieces.
    ExpectTable<TBalancaDigitron_UL>({
        {"F00150  ", 1.5},
        {"DEF@0150", 1.5},
        {"@0001.50", 1.5},
        {"FE001500", -9},  // the markers go only in the order D, E, F, @
        {"@IIIII", -1},
        {"DEF@", -9},
        {"", -9},
    });
}

TEST_F(DriverTest, LibratekWt3000IrReadsStOlAndUsFrames) {
    // The first two letters decide before the number is looked at: US gives -1 even with a
    // readable weight behind it.
    ExpectTable<TBalancaLibratekWT3000IR>({
        {"ST,GS,+0001.500kg\r\n", 1.5},
        {"ST,GS,+0001,500kg", 1.5},
        {"ST,GS,+ABCD.EFGkg", -9},
        {"US,GS,+0001.500kg", -1},
        {"OL,GS,-0000.000kg", -10},  // the side comes from the stored reply, empty here
        {"XX,GS,+0001.500kg", -9},
        {"", -9},
    });
}

TEST_F(DriverTest, LenkeReadsStxFramesWithMotionAndSignMarks) {
    // The two characters after the seven of the weight are the motion mark and the sign. With both
    // M and N set, the negative sign wins over motion and gives -2.
    ExpectTable<TBalancaLenkeLK2500>({
        {"\x02"
         "0001500  \r",
         1.5},
        {"\x02"
         "0001500MP\r",
         -1},
        {"\x02"
         "0001500MN\r",
         -2},
        {"\x02"
         "0001.50  \r",
         1.5},
        {"\x02"
         "00A1500  \r",
         0},
        {"", 0},
    });
}

TEST_F(DriverTest, MarteGivesNoWeightThroughTheEmptyGenericWindow) {
    // Even a plain "1.500" gives 0. The detection test expects the same 0 for this model, so a
    // change here must be made there too.
    ExpectTable<TBalancaMarte>({
        {"\x02"
         "001500\x03",
         0},
        {"1.500", 0},
        {"", 0},
    });
}

TEST_F(DriverTest, WeighTruTestReadsPointOrCommaWithoutTouchingTheRegionalSettings) {
    for (char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        SetRegionalForTesting(RegionalWith(separator));
        // A negative weight comes back as the number itself, -1.5, and not as the code -2.
        ExpectTable<TBalancaWeighTRUTest>({
            {"001.500", 1.5},
            {"001,500", 1.5},
            {"-1.5", -1.5},
            {"1.2.3", 0},
            {"abc", 0},
            {"", 0},
        });
        // the machine's own numbers keep their separator after a reading
        EXPECT_EQ(Regional().decimalSeparator, separator);
        // Formats a number as the program does, so a separator changed during the reading would
        // show in the text as well.
        EXPECT_EQ(FloatToStr(1.5), separator == '.' ? "1.5" : "1,5");
    }
}

}  // namespace
}  // namespace qb::scale
