// Frames spelled out byte by byte as the makers' manuals give them, beside the
// examples the drivers were first written against (those keep their results
// in the other tables).
#include <gtest/gtest.h>

#include <string>

#include "drivers/driver_test_support.h"
#include "scale/drivers/balanca_digitron_ul.h"
#include "scale/drivers/balanca_libratek_wt3000ir.h"
#include "scale/drivers/balanca_magellan.h"
#include "scale/drivers/balanca_toledo.h"
#include "scale/drivers/balanca_toledo2090n.h"
#include "scale/drivers/balanca_toledo9091_8530_8540.h"

namespace qb::scale {
namespace {

using test::Caso;
using test::DriverTest;

const std::string kSTX = "\x02", kETX = "\x03", kCR = "\r";

// STX, status words A, B, C, six digits of weight and six of tare, CR.
std::string Continuo(char a, char b, const std::string& peso, const std::string& tara = "000000") {
    return kSTX + a + b + ' ' + peso + tara + kCR;
}

// The same frame followed by its checksum byte (the two's complement of the
// 7-bit sum of every byte before it); `erro` is added to spoil it.
std::string ComChecksum(const std::string& quadro, int erro = 0) {
    unsigned soma = 0;
    for (char c : quadro) soma += static_cast<unsigned char>(c);
    return quadro + static_cast<char>(((0x80 - (soma & 0x7F)) + erro) & 0x7F);
}

// The table of the continuous frame, read alike by both Toledo drivers.
const std::vector<Caso> kQuadroContinuo = {
    // the four rows that real scales sent and were read wrong
    {Continuo('\x2D', '\x20', "001500"), 1.5},           // 3 decimals, counting by 1
    {Continuo('\x2D', '\x22', "000150", "001000"), -2},  // status B: negative
    // decimal code (bits 0-2) with each increment (bits 3-4)
    {Continuo('\x2B', '\x20', "000015"), 1.5},  // code 3: one decimal, by 1
    {Continuo('\x34', '\x20', "000150"), 1.5},  // code 4: two decimals, by 2
    {Continuo('\x3C', '\x20', "000150"), 1.5},  // code 4, by 5
    {Continuo('\x35', '\x20', "001500"), 1.5},  // code 5, by 2
    {Continuo('\x3D', '\x20', "001500"), 1.5},  // code 5, by 5 (15 kg by 5 g)
    {Continuo('\x2E', '\x20', "015000"), 1.5},  // code 6: four decimals
    {Continuo('\xAD', '\x20', "001500"), 1.5},  // bit 7 (parity) is not checked
    {Continuo('\x6D', '\x60', "001500"), 1.5},  // nor bit 6, nor bit 5 of B clear
    {Continuo('\x2D', '\x00', "001500"), 1.5},
    // status B: over capacity, negative, motion, in that order
    {Continuo('\x2D', '\x24', "001500"), -10},
    {Continuo('\x2D', '\x2E', "001500"), -10},  // over, negative and moving: over first
    {Continuo('\x2D', '\x2A', "001500"), -2},   // negative and moving: negative
    {Continuo('\x2D', '\x28', "001500"), -1},
    {Continuo('\x2D', '\x21', "001500"), 1.5},  // net weight: still a weight
    {Continuo('\x2D', '\x30', "001500"), 1.5},  // weighing in lb is not a state
    {Continuo('\x2D', '\x20', "000000"), 0},
    // the checksum byte
    {ComChecksum(Continuo('\x2D', '\x20', "001500")), 1.5},
    {ComChecksum(Continuo('\x3C', '\x20', "012345")), 123.45},
    {ComChecksum(Continuo('\x2D', '\x20', "001500"), 1), -9},
    {ComChecksum(Continuo('\x2D', '\x20', "001500"), 0x40), -9},
    // a streaming indicator: the last well-formed frame counts
    {Continuo('\x2D', '\x20', "001500") + Continuo('\x2D', '\x20', "002000"), 2},
    {"0000\r" + Continuo('\x2D', '\x20', "002000") + kSTX + "\x2D", 2},
    {ComChecksum(Continuo('\x2D', '\x20', "001500")) + Continuo('\x2C', '\x20', "000200"), 2},
};

TEST_F(DriverTest, BothToledoDriversReadTheContinuousFrameAsDocumented) {
    ExpectTable<TBalancaToledo>(kQuadroContinuo);
    ExpectTable<TBalancaToledo9091_8530_8540>(kQuadroContinuo);
}

TEST_F(DriverTest, AContinuousFramesDecimalPlacesDoNotStick) {
    TBalanca owner;
    TBalancaToledo driver(&owner);
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(Continuo('\x3C', '\x20', "000150")), 1.5);  // two decimals
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(kSTX + "01500" + kETX), 1.5);               // a Prt3 frame after it
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(Continuo('\x2D', '\x20', "001500")), 1.5);
    EXPECT_EQ(driver.Decimais(), 1000);
    // a P03 frame and a Prt3 frame in one read: the Prt3 frame is the last
    EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(Continuo('\x3C', '\x20', "000150") + kSTX + "02000" + kETX), 2);
}

TEST_F(DriverTest, FramesThatAreNotWellFormedKeepTheFirstRules) {
    ExpectTable<TBalancaToledo>({
        {Continuo('\x20', '\x20', "001500"), 1.5},  // decimal code 0
        {Continuo('\x22', '\x22', "001500"), 1.5},  // code 2 is not taken as well formed
        {Continuo('\x2D', '\x20', "0015A0"), 0},    // a letter among the digits
    });
    ExpectTable<TBalancaToledo9091_8530_8540>({
        {kSTX + "00001500" + kCR, 1500},
        {Continuo('\x20', '\x20', "001500"), 1500},
    });
}

TEST_F(DriverTest, ToledoKeepsTheSignOfAWeightAsNegative) {
    ExpectTable<TBalancaToledo>({
        {kSTX + "-0.150" + kCR, -2},  // the Prix frame before Prt3
        {kSTX + "-0.250" + kETX, -2},
        {kSTX + "-III,III" + kETX, -2},
        {kSTX + "+0.150" + kCR, 0.15},
        {kSTX + "01.500" + kCR, 1.5},
        {kSTX + "NNNNN" + kETX, -2},  // Prt3: negative
        {kSTX + "IIIII" + kETX, -1},
        {kSTX + "SSSSS" + kETX, -10},
    });
}

// STX, a filler, the status character, a filler, weight, tare, ETX.
std::string Toledo2090N(char status, const std::string& tara = "000000") {
    return kSTX + '0' + status + '0' + "001500" + tara + kETX;
}

TEST_F(DriverTest, Toledo2090NReadsTheStatusBitsOfLettersItHasNoRuleFor) {
    ExpectTable<TBalancaToledo2090N>({
        {Toledo2090N('z'), -2},   // moving and negative: negative first
        {Toledo2090N('t'), -10},  // over capacity
        {Toledo2090N('u'), -10},
        {Toledo2090N('h'), -1},  // moving
        {Toledo2090N('"'), -2},
        {Toledo2090N('p'), 1.5},  // no state bit
        {Toledo2090N(' '), 1.5},
        {Toledo2090N('0'), 1.5},
        {Toledo2090N('z', "000100"), -2},
        // the letters with a rule of their own keep it
        {Toledo2090N('x'), -1},
        {Toledo2090N('r'), -2},
        {Toledo2090N('s'), -10},
        {Toledo2090N('y'), 1.5},
        {Toledo2090N('y', "000100"), -1},
        {Toledo2090N('s', "000100"), 0},
        {Toledo2090N('x', "000100"), 1.5},
        {kSTX + "0z0" + "      000000" + kETX, 0},  // an empty weight is never a weight
    });
}

TEST_F(DriverTest, LibratekWt3000IrKeepsTheSignOfAStableFrame) {
    ExpectTable<TBalancaLibratekWT3000IR>({
        {"ST,GS,+0001.500,kg\r\n", 1.5},
        {"ST,GS,-0001.500,kg\r\n", -2},
        {"ST,NT,-0000.150,kg\r\n", -2},
        {"US,GS,-0001.500,kg\r\n", -1},
        {"OL,GS,+0001.500,kg\r\n", -10},
    });
}

TEST_F(DriverTest, DigitronUlReadsTheLastCompleteFrameOfItsStream) {
    ExpectTable<TBalancaDigitron_UL>({
        {"E000150\r", 1.5},
        {"0150\rE000150\rE00", 1.5},  // cut frames at both ends
        {"E000150\rE000200\r", 2},
        {"E000150\rD000012\r", 0},  // counting mode: pieces, not a weight
        {"D000012\r", 0},
        {"D000012\rE000150\r", 1.5},
        {"EIIIIII\r", -1},
        {"E\r", -9},
    });
}

TEST_F(DriverTest, MagellanReadsItsStatusReplies) {
    ExpectTable<TBalancaMagellan>({
        {kSTX + "?A" + kCR, -1},
        {kSTX + "?B" + kCR, -10},
        {kSTX + "?C" + kCR, -2},
        {kSTX + "?D" + kCR, 0},
        {kSTX + "01.500" + kCR, 1.5},
    });
}

}  // namespace
}  // namespace qb::scale
