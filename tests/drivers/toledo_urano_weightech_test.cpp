// Reply tables of the Toledo, Urano and Weightech variants.
#include <gtest/gtest.h>

#include "drivers/driver_test_support.h"
#include "scale/drivers/balanca_toledo2090.h"
#include "scale/drivers/balanca_toledo2090n.h"
#include "scale/drivers/balanca_toledo2180.h"
#include "scale/drivers/balanca_toledo9091_8530_8540.h"
#include "scale/drivers/balanca_toledo_bcs21.h"
#include "scale/drivers/balanca_toledo_ti420.h"
#include "scale/drivers/balanca_urano.h"
#include "scale/drivers/balanca_urano_pop.h"
#include "scale/drivers/balanca_urano_udc.h"
#include "scale/drivers/balanca_weightech_wt1000.h"
#include "scale/drivers/balanca_weightech_wt27r_eth.h"
#include "scale/drivers/balanca_weightech_wt3000_abs.h"

namespace qb::scale {
namespace {

using test::Caso;
using test::DriverTest;
using test::RegionalWith;

// A Toledo 2090 reply: a first line, then STX, a filler, the status letter, a
// filler, seven digits and padding up to the given length.
std::string Toledo2090(char status, const std::string& digitos, size_t comprimento = 16) {
    std::string linha = std::string("\x02") + "0" + status + "0" + digitos;
    linha.resize(comprimento, '0');
    return "P\r\n" + linha + "\r\n";
}

TEST_F(DriverTest, Toledo2090ReadsTheSecondLine) {
    ExpectTable<TBalancaToledo2090>({
        {Toledo2090('x', "0001500"), 1.5},
        {Toledo2090('X', "0001500"), 1.5},
        {Toledo2090('x', "0001500", 17), 15},  // 17 characters: hundredths
        {Toledo2090('r', "0001500"), -1.5},    // signed weight, not the code -2
        {Toledo2090('s', "0001500"), -10},
        {Toledo2090('x', "001.500"), 1.5},
        {Toledo2090('x', "001,500"), 1.5},
        {Toledo2090('x', "00A1500"), -9},
        {Toledo2090('x', "0001500", 15), -9},
        {Toledo2090('x', "0001500", 18), -9},
        {"P\r"
         "0\x02x"
         "0000150000000"
         "\r",
         1.5},  // STX second, CR alone breaks a line
        {"P\r\n"
         "00x00001500000000\r\n",
         -9},  // no STX
        {"\x02"
         "0x00001500000000",
         -9},  // a single line
        {"", -9},
    });
}

TEST_F(DriverTest, Toledo2180AndTi420ReadTheSixCharactersAfterTheGraveAccent) {
    const std::vector<Caso> casos = {
        {"`001.500", 1.5}, {"xx`001,500\r", 1.5},
        {"`-01.50", -1.5}, {"`001500", 1500},
        {"001.500", 0},  // no accent: no weight, and not "unstable" either
        {"`ABCDEF", 0},    {"`", 0},
        {"", 0},
    };
    ExpectTable<TBalancaToledo2180>(casos);
    ExpectTable<TBalancaToledoTi420>(casos);
}

TEST_F(DriverTest, UranoAndUranoUdcCutTheWeightBetweenColonAndUnit) {
    const std::vector<Caso> casos = {
        {"PESO L: 1.500kg", 1.5},   {"PESO L: 1,500kg", 1.5},
        {"PESO L: 1500kg", 1.5},    {"N0 1.500kg", 1.5},  // no colon: cut from "N0"
        {"  PESO L: 1.500kg", -1},                        // blank two places before PESO: moving, whatever the digits
        {"X  PESO L: 9.999kg", -1}, {"PESO L:-1.500kg", -2},
        {"PESO L: SSSSSkg", 0},  // no overweight letter on this scale
        {"PESO L: abcdekg", 0},     {"", 0},
    };
    ExpectTable<TBalancaUrano>(casos);
    ExpectTable<TBalancaUranoUDC>(casos);
}

TEST_F(DriverTest, UranoPopReadsThePesoFieldOrTheCharactersBeforeKg) {
    ExpectTable<TBalancaUranoPOP>({
        {"PESO L: 1.500kg", 1.5},
        {"xxPESO L: 2,250kg TARA: 0.100kg", 2.25},
        {"TARA: 0.100kg", 0},
        {"  01.500kg", 1.5},
        {"  01500 kg", 1.5},
        {"   IIIIIkg", -1},
        {"   NNNNNkg", -2},
        {"no weight here", 0},
        {"kg", 0},
        {"", 0},
    });
}

TEST_F(DriverTest, Toledo9091ReportsTheIntegerWithoutDivisor) {
    ExpectTable<TBalancaToledo9091_8530_8540>({
        {"\x02"
         "00001500",
         1500},                    // grams as sent, not 1.5
        {"\x02xx 012345", 12345},  // a blank fourth character moves the field one place on
        {"\x02xxABCDEF", 0},
        {"00001500", -9},
        {"", -9},
    });
}

TEST_F(DriverTest, WeightechWT1000UsesTheTwentyFiveCharacterFrameAfterLf) {
    const std::string meio(17, 'x');
    ExpectTable<TBalancaWeightechWT1000>({
        {"\n0" + meio + "001.500\r", 1.5},
        {"garbage\n0" + meio + "001,500", 1.5},
        {"0" + meio + "002.000", 2},     // no LF: the whole reply
        {"\n1" + meio + "001.500", -1},  // "1" first: moving
        {"\n0" + meio + "01.500", 0},    // 24 characters
        {"\n0" + meio + "ABCDEFG", 0},
        {"", 0},
    });
}

TEST_F(DriverTest, WeightechWT3000AbsUsesTheSixteenCharacterFrameAfterLf) {
    ExpectTable<TBalancaWeightechWT3000_ABS>({
        {"\n0xxxxxx001.500yy\r", 1.5},
        {"\n1xxxxxx001.500yy", -1},
        {"\n0xxxxxx001.500y", 0},  // 15 characters
        {"\n0xxxxxx0ABCDEFyy", 0},
    });
}

// STX, a filler, the status letter, a filler, six digits of weight, six of tare, ETX.
std::string Toledo2090N(char status, const std::string& peso, const std::string& tara) {
    return std::string("\x02") + "0" + status + "0" + peso + tara + "\x03";
}

TEST_F(DriverTest, Toledo2090NReadsWeightTareAndStatus) {
    ExpectTable<TBalancaToledo2090N>({
        {Toledo2090N(' ', "001500", "000000"), 1.5},
        {Toledo2090N('x', "001500", "000000"), -1},
        {Toledo2090N('X', "001500", "000000"), -1},
        {Toledo2090N('r', "001500", "000000"), -2},
        {Toledo2090N('s', "001500", "000000"), -10},
        {Toledo2090N('y', "001500", "000000"), 1.5},
        {Toledo2090N('y', "001500", "000100"), -1},  // with a tare, y means moving
        {Toledo2090N('s', "001500", "000100"), 0},
        {Toledo2090N('x', "001500", "000100"), 1.5},
        {Toledo2090N(' ', "01.500", "000000"), 1.5},
        {Toledo2090N(' ', "001500", "      "), 0},  // an empty tare always gives 0
        {Toledo2090N(' ', "      ", "000000"), 0},
        {Toledo2090N(' ', "0A1500", "000000"), 0},
        {"", 0},
    });
}

TEST_F(DriverTest, Toledo2090NKeepsOnlyTheStxFrameAsTheReply) {
    TBalanca owner;
    TBalancaToledo2090N driver(&owner);
    driver.InterpretarRepostaPeso("noise" + Toledo2090N(' ', "001500", "000000") + "more");
    EXPECT_EQ(driver.UltimaResposta(),
              "\x02"
              "0 0001500000000");
}

TEST_F(DriverTest, ToledoBcs21ReadsTheLastStxFrame) {
    ExpectTable<TBalancaToledoBCS21>({
        {"\x02S+001.500\r", 1.5},
        {"\x02S+001.500", 1.5},  // with or without the CR
        {"\x02S+001,500\r", 1.5},
        {"\x02"
         "D+000.000\r\x02S+002.000\r",
         2},
        {"\x02S+002.000\r\x02"
         "D+000.000\r",
         -1},
        {"\x02s-001.500\r", -2},
        {"\x02"
         "d-001.000\r",
         -1},
        {"\x02X+001.000\r", 0},
        {"\x02S+ABC\r", -9},
        {"", 0},
    });
}

// Unit at 4..5, sign at 9, weight at 10..15.
std::string WT27R(const std::string& unidade, char sinal, const std::string& peso) {
    return "ST," + unidade + ",  " + sinal + peso + "\r\n";
}

TEST_F(DriverTest, WeightechWT27RReadsUnitSignAndWeight) {
    ExpectTable<TBalancaWeightechWT27R_ETH>({
        {WT27R("kg", ' ', "01.500"), 1.5},
        {WT27R("g ", ' ', "001500"), 1.5},   // grams without a decimal point
        {WT27R("kg", ' ', "001500"), 1500},  // kilograms without a decimal point
        {WT27R("KG", ' ', "001500"), 1500},
        {WT27R("kg", ' ', "999999"), -10},
        {WT27R("kg", '-', "001500"), -2},
        {"-", -2},  // padded to nine characters, the sign is ninth
        {"IT,kg,   01.500", -1},
        {WT27R("kg", ' ', "01500"), 0},  // five characters
        {WT27R("kg", ' ', "ABCDEF"), 0},
        {"", 0},
    });
}

TEST_F(DriverTest, WeightechWT27RGramsDependOnTheMachinesSeparator) {
    // "01.500" holds the point machine's separator (kilograms) but not the comma
    // machine's, where the unit g then divides by 1000.
    TBalanca owner;
    TBalancaWeightechWT27R_ETH driver(&owner);
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(WT27R("g ", ' ', "01.500")), 1.5);
    SetRegionalForTesting(RegionalWith(','));
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(WT27R("g ", ' ', "01.500")), 0.0015);
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(WT27R("g ", ' ', "01,500")), 1.5);
}

}  // namespace
}  // namespace qb::scale
