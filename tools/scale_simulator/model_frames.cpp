#include "model_frames.h"

#include <cmath>
#include <cstdio>

namespace qb::sim {
namespace {

constexpr char STX = '\x02';
constexpr char ETX = '\x03';
constexpr char CR = '\x0D';
constexpr char LF = '\x0A';
constexpr std::string_view kENQ = "\x05";

using Kind = Reading::Kind;

// The letters most scales send in the weight field for a status.
std::string StatusLetters(Kind kind, size_t width) {
    const char c = kind == Kind::Unstable ? 'I' : kind == Kind::Negative ? 'N' : 'S';
    return std::string(width, c);
}

std::string Generica(const Reading& r) {
    const std::string body = r.kind == Kind::Stable ? Decimal(r.kg, 3) : StatusLetters(r.kind, 5);
    return std::string(1, STX) + body + CR + LF;
}

std::string Filizola(const Reading& r) {
    const std::string body = r.kind == Kind::Stable ? Digits(r.kg, 1000, 5) : StatusLetters(r.kind, 5);
    return std::string(1, STX) + body + ETX;
}

// Toledo's texts for the states: "+III,III" unstable, "-III,III" negative, "+SSS,SSS" over.
std::string ToledoStatus(Kind kind) {
    switch (kind) {
        case Kind::Unstable:
            return "+III,III";
        case Kind::Negative:
            return "-III,III";
        default:
            return "+SSS,SSS";
    }
}

int ToledoDivisor(const Reading& r) { return r.twoDecimals ? 100 : 1000; }
char ToledoStatusByte(const Reading& r) { return r.twoDecimals ? '\x28' : '\x20'; }

std::string ToledoB(const Reading& r) {
    const std::string body = r.kind == Kind::Stable ? Digits(r.kg, ToledoDivisor(r), 5) : ToledoStatus(r.kind);
    return std::string(1, STX) + body + ETX;
}

std::string ToledoA(const Reading& r) {
    const std::string weight = r.kind == Kind::Stable ? Digits(r.kg, ToledoDivisor(r), 6) : StatusLetters(r.kind, 6);
    return std::string(1, STX) + ' ' + weight + ToledoStatusByte(r) + std::string(12, ' ') + CR;
}

std::string ToledoC(const Reading& r) {
    const std::string body = r.kind == Kind::Stable ? Decimal(r.kg, 3) + "kg" : ToledoStatus(r.kind);
    return std::string(1, STX) + body + CR;
}

std::string ToledoP03(const Reading& r) {
    const std::string weight = r.kind == Kind::Stable ? Digits(r.kg, ToledoDivisor(r), 6) : StatusLetters(r.kind, 6);
    return std::string(1, STX) + ToledoStatusByte(r) + "\x20\x20" + weight + "000000" + CR;
}

std::string ToledoEth(const Reading& r) {
    const std::string weight = r.kind == Kind::Stable ? Digits(r.kg, 1000, 6) : StatusLetters(r.kind, 6);
    return std::string(1, STX) + "02" + std::string(3, ' ') + weight + std::string(48, ' ') + ETX;
}

// The Toledo continuous frame as the indicators' manuals give it: STX, status
// words A, B, C, six digits of weight and six of tare, CR, optional checksum.
// A: bits 0-2 the decimal code (places + 2), bits 3-4 the increment, bit 5 set.
// B: bit 1 negative, bit 2 over capacity, bit 3 in motion, bit 5 set.
std::string ToledoContinuous(const Reading& r) {
    const int incrementBits = r.increment == 5 ? 3 : r.increment == 2 ? 2 : 1;
    const char a = static_cast<char>(0x20 | incrementBits << 3 | (r.decimals + 2));
    int b = 0x20;
    if (r.kind == Kind::Negative) b |= 0x02;
    if (r.kind == Kind::Overweight) b |= 0x04;
    if (r.kind == Kind::Unstable) b |= 0x08;
    int divisor = 1;
    for (int i = 0; i < r.decimals; ++i) divisor *= 10;
    std::string frame = std::string(1, STX) + a + static_cast<char>(b) + ' ' + Digits(r.kg, divisor, 6) + "000000" + CR;
    if (r.checksum) {
        unsigned sum = 0;
        for (char c : frame) sum += static_cast<unsigned char>(c);
        frame += static_cast<char>((0x80 - (sum & 0x7F)) & 0x7F);
    }
    return frame;
}

// ---- The further models --------------------------------------------------

constexpr char SOH = '\x01';
constexpr char TAB = '\x09';
constexpr std::string_view kEOT = "\x04";

// Left-padded to `width` (numbers with zeros, fields with blanks).
std::string Padded(std::string s, size_t width, char fill = '0') {
    if (s.size() < width) s.insert(0, width - s.size(), fill);
    return s;
}

// "001.500" for 1.5 with width 7: the weight as most of these scales write it.
std::string Kg(double kg, size_t width) { return Padded(Decimal(kg, 3), width); }
std::string SignedKg(const Reading& r, size_t width) {
    return r.kind == Kind::Negative ? std::string(1, '-') + Kg(r.kg, width - 1) : Kg(r.kg, width);
}

// Toledo Prix, the protocol before Prt3: STX, six characters with the sign
// and the point, CR.
std::string ToledoPrix(const Reading& r) {
    std::string field;
    if (r.kind == Kind::Negative)
        field = "-" + Padded(Decimal(r.kg, 3), 5).substr(0, 5);
    else if (r.kind == Kind::Stable)
        field = Padded(Decimal(r.kg, 3), 6).substr(0, 6);
    else
        field = StatusLetters(r.kind, 6);
    return std::string(1, STX) + field + CR;
}

// Toledo 2090: a header line, then STX, filler, status letter (x normal, r
// negative, s over), filler, seven digits of grams, padding to 16 characters.
// The protocol has no "moving" state.
std::string Toledo2090(const Reading& r) {
    const char status = r.kind == Kind::Negative ? 'r' : r.kind == Kind::Overweight ? 's' : 'x';
    return std::string("P\r\n") + STX + '0' + status + '0' + Digits(r.kg, 1000, 7) + "00000" + CR + LF;
}

// Toledo 2180 / Ti420: five lines, the weight after a grave accent; while the
// platter moves the lines differ.
std::string ToledoCrase(const Reading& r) {
    std::string out;
    for (int i = 0; i < 5; ++i) {
        Reading line = r;
        if (r.kind == Kind::Unstable) line.kg += 0.05 * i;
        const std::string weight = r.kind == Kind::Overweight ? "SSSSSS" : SignedKg(line, 7);
        out += "`" + weight + CR;
    }
    return out;
}

// Urano: "PESO L: 1.500kg"; a blank two places before PESO while moving, "-"
// after the colon when negative. No overweight state.
std::string Urano(const Reading& r) {
    switch (r.kind) {
        case Kind::Unstable:
            return "  PESO L: " + Decimal(r.kg, 3) + "kg" + CR + LF;
        case Kind::Negative:
            return "PESO L:-" + Decimal(r.kg, 3) + "kg" + CR + LF;
        default:
            return "PESO L: " + (r.kind == Kind::Stable ? Decimal(r.kg, 3) : "SSSSS") + "kg" + CR + LF;
    }
}

std::string UranoPOP(const Reading& r) {
    const std::string field = r.kind == Kind::Stable ? Decimal(r.kg, 3) : StatusLetters(r.kind, 5);
    return "PESO L: " + field + "kg" + CR + LF;
}

// Toledo 9091/8530/8540: STX and the grams as an integer (the driver reports
// them as they come).
std::string Toledo9091(const Reading& r) { return std::string(1, STX) + "00" + Digits(r.kg, 1000, 6) + CR; }

// Weightech: LF, a frame of fixed length, "1" first while moving.
std::string Weightech(const Reading& r, size_t before, size_t after) {
    const char flag = r.kind == Kind::Unstable ? '1' : '0';
    const std::string weight = r.kind == Kind::Overweight ? "SSSSSSS" : SignedKg(r, 7);
    return std::string(1, LF) + flag + std::string(before, ' ') + weight + std::string(after, ' ') + CR;
}
std::string WeightechWT1000(const Reading& r) { return Weightech(r, 17, 0); }
std::string WeightechWT3000_ABS(const Reading& r) { return Weightech(r, 6, 2); }

// Toledo 2090N: STX, filler, status (blank, x moving, r negative, s over),
// filler, six digits of weight, six of tare, ETX.
std::string Toledo2090N(const Reading& r) {
    const char status = r.kind == Kind::Unstable     ? 'x'
                        : r.kind == Kind::Negative   ? 'r'
                        : r.kind == Kind::Overweight ? 's'
                                                     : ' ';
    return std::string(1, STX) + '0' + status + '0' + Digits(r.kg, 1000, 6) + "000000" + ETX;
}

// Toledo BCS21: STX, S+ stable, S- negative, D+ moving, the weight, CR.
std::string ToledoBCS21(const Reading& r) {
    const char* state = r.kind == Kind::Unstable ? "D+" : r.kind == Kind::Negative ? "S-" : "S+";
    return std::string(1, STX) + state + Kg(r.kg, 7) + CR;
}

// Weightech WT27R: unit at 4..5, sign at 9, six characters of weight at 10..15.
std::string WeightechWT27R_ETH(const Reading& r) {
    const std::string head = r.kind == Kind::Unstable ? "IT,kg,  " : "ST,kg,  ";
    const char sign = r.kind == Kind::Negative ? '-' : ' ';
    const std::string weight = r.kind == Kind::Overweight ? "999999" : Kg(r.kg, 6);
    return head + sign + weight + CR + LF;
}

// LucasTec: four lines of gross (B), tare (T) and net (L) values.
std::string LucasTec(const Reading& r) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const double kg = r.kg + (r.kind == Kind::Unstable ? 0.05 * i : 0);
        const std::string gross = r.kind == Kind::Negative ? Decimal(0, 3) : Decimal(kg, 3);
        const std::string tare = r.kind == Kind::Negative ? Decimal(kg, 3) : Decimal(0, 3);
        const std::string net = r.kind == Kind::Negative ? Decimal(0, 3) : Decimal(kg, 3);
        out += std::string(1, STX) + "PB " + gross + " kg B " + tare + " kg T " + net + " kg L " + CR;
    }
    return out;
}

std::string Magna(const Reading& r) {
    const std::string field = r.kind == Kind::Stable ? Decimal(r.kg, 3) : StatusLetters(r.kind, 5);
    return std::string(1, TAB) + " " + field + "kg" + CR;
}

std::string Digitron(const Reading& r) {
    const std::string field = r.kind == Kind::Stable ? Digits(r.kg, 100, 5) : StatusLetters(r.kind, 5);
    return std::string(1, STX) + field + ETX;
}

std::string Magellan(const Reading& r) {
    const std::string field = r.kind == Kind::Stable ? Decimal(r.kg, 3) : StatusLetters(r.kind, 5);
    return std::string(1, STX) + field + CR;
}

// Lider: SOH, the weight, E when stable or I when moving, STX.
std::string Lider(const Reading& r) {
    const char state = r.kind == Kind::Unstable ? 'I' : 'E';
    return std::string(1, SOH) + SignedKg(r, 7) + state + STX;
}

// Rinnert / Muller: "+", six characters of weight, ETX.
std::string PlusSign(const Reading& r) {
    const std::string field = r.kind == Kind::Stable ? Kg(r.kg, 6) : StatusLetters(r.kind, 6);
    return "+" + field + ETX;
}

// Saturno: digits sent with the high bit set.
std::string Saturno(const Reading& r) {
    std::string field = r.kind == Kind::Stable ? Kg(r.kg, 7) : StatusLetters(r.kind, 5);
    for (char& c : field)
        if (c >= '0' && c <= '9') c = static_cast<char>(0xB0 + (c - '0'));
    return field + CR + LF;
}

// AFTS: the weight written backwards.
std::string AFTS(const Reading& r) {
    std::string field = r.kind == Kind::Stable ? Kg(r.kg, 7) : StatusLetters(r.kind, 7);
    return std::string(1, STX) + std::string(field.rbegin(), field.rend()) + ETX;
}

std::string Micheletti(const Reading& r) { return std::string(1, STX) + "PP" + SignedKg(r, 7) + ETX; }

std::string Alfa(const Reading& r) {
    const std::string field = r.kind == Kind::Stable ? "PPP" + Digits(r.kg, 100, 6) : StatusLetters(r.kind, 9);
    return std::string(1, STX) + field + ETX;
}

std::string MarelCG62XL(const Reading& r) {
    const std::string field = r.kind == Kind::Stable ? Padded(Decimal(r.kg, 3), 9, ' ') : StatusLetters(r.kind, 9);
    return std::string(1, STX) + "CG62XL  G  N " + field + CR;
}

// Precision: STX and the grams when stable; otherwise a status letter first
// (A moving, H below zero).
std::string Precision(const Reading& r) {
    const std::string digits = Digits(r.kg, 1000, 6);
    switch (r.kind) {
        case Kind::Unstable:
            return "A" + digits + CR;
        case Kind::Negative:
            return "H" + digits + CR;
        default:
            return std::string(1, STX) + '0' + digits + CR;
    }
}

// Digitron UL as the scale streams it: the mode letter (E weighing, D
// counting), six digits (hundredths of a kilogram, or pieces), CR.
std::string Digitron_ULStream(const Reading& r) {
    if (r.counting) return "D" + Padded(std::to_string(std::llround(r.kg)), 6) + CR;
    const std::string field = r.kind == Kind::Stable ? Digits(r.kg, 100, 6) : StatusLetters(r.kind, 6);
    return "E" + field + CR;
}

std::string Digitron_UL(const Reading& r) {
    const std::string field = r.kind == Kind::Stable ? Digits(r.kg, 100, 5) : StatusLetters(r.kind, 5);
    return "F" + field + "  " + CR;
}

// Libratek (both models): ST stable, US moving, OL out of range with the sign
// as seventh character.
std::string Libratek(const Reading& r) {
    switch (r.kind) {
        case Kind::Unstable:
            return "US,GS,+" + Kg(r.kg, 8) + "kg" + CR + LF;
        case Kind::Negative:
            return "OL,GS,-" + Kg(0, 8) + "kg" + CR + LF;
        case Kind::Overweight:
            return "OL,GS,+" + Kg(0, 8) + "kg" + CR + LF;
        default:
            return "ST,GS,+" + Kg(r.kg, 8) + "kg" + CR + LF;
    }
}

// The same family as the manuals give it: a comma before the unit, the sign
// in the seventh character of an ST frame too.
std::string LibratekSigned(const Reading& r) {
    const std::string weight = Kg(r.kg, 8) + ",kg" + CR + LF;
    switch (r.kind) {
        case Kind::Unstable:
            return "US,GS,+" + weight;
        case Kind::Negative:
            return "ST,GS,-" + weight;
        case Kind::Overweight:
            return "OL,GS,+" + weight;
        default:
            return "ST,GS,+" + weight;
    }
}

// Magellan's status replies: ?A in motion, ?B out of range, ?C under zero.
std::string MagellanStatus(const Reading& r) {
    switch (r.kind) {
        case Kind::Unstable:
            return std::string(1, STX) + "?A" + CR;
        case Kind::Overweight:
            return std::string(1, STX) + "?B" + CR;
        case Kind::Negative:
            return std::string(1, STX) + "?C" + CR;
        default:
            return std::string(1, STX) + Padded(Decimal(r.kg, 3), 6) + CR;
    }
}

std::string Capital(const Reading& r) { return std::string(1, 'E') + SignedKg(r, 7) + " " + CR; }

std::string Marte(const Reading& r) { return std::string(1, STX) + Digits(r.kg, 1000, 6) + ETX; }

// Lenke LK2500: STX, seven digits of grams, MP while moving, MN when negative.
std::string LenkeLK2500(const Reading& r) {
    const char* state = r.kind == Kind::Unstable ? "MP" : r.kind == Kind::Negative ? "MN" : "  ";
    return std::string(1, STX) + Digits(r.kg, 1000, 7) + state + CR;
}

// Tru-Test: the weight in square brackets, "U" while moving.
std::string WeighTRUTest(const Reading& r) {
    if (r.kind == Kind::Unstable) return "[U]";
    return std::string(1, '[') + (r.kind == Kind::Negative ? "-" : "") + Decimal(r.kg, 3) + "]";
}

constexpr ModelFrames kModelFrames[] = {
    {"Generica", kENQ, Generica},
    {"Filizola", kENQ, Filizola},
    {"Toledo", kENQ, ToledoB},
    {"ToledoA", kENQ, ToledoA},
    {"ToledoB", kENQ, ToledoB},
    {"ToledoC", kENQ, ToledoC},
    {"ToledoP03", kENQ, ToledoP03},
    {"ToledoEth", kENQ, ToledoEth},
    {"Toledo2090", kENQ, Toledo2090},
    {"Toledo2180", kENQ, ToledoCrase},
    {"Urano", kENQ, Urano},
    {"LucasTec", kENQ, LucasTec},
    {"Magna", "P", Magna},
    {"Digitron", kENQ, Digitron},
    {"Magellan", "W", Magellan},
    {"UranoPOP", kENQ, UranoPOP},
    {"Lider", "", Lider},
    {"Rinnert", kENQ, PlusSign},
    {"Muller", kENQ, PlusSign},
    {"Saturno", kENQ, Saturno},
    {"AFTS", kENQ, AFTS},
    {"Libratek", "", Libratek},
    {"Micheletti", kENQ, Micheletti},
    {"Alfa", kENQ, Alfa},
    {"Toledo9091_8530_8540", kENQ, Toledo9091},
    {"WeightechWT1000", kENQ, WeightechWT1000},
    {"MarelCG62XL", kENQ, MarelCG62XL},
    {"WeightechWT3000_ABS", kENQ, WeightechWT3000_ABS},
    {"Toledo2090N", kENQ, Toledo2090N},
    {"ToledoBCS21", kENQ, ToledoBCS21},
    {"Precision", "", Precision},
    {"Digitron_UL", kENQ, Digitron_UL},
    {"LibratekWT3000IR", kENQ, Libratek},
    {"ToledoTi420", kENQ, ToledoCrase},
    {"WeightechWT27R_ETH", kENQ, WeightechWT27R_ETH},
    {"Capital", kENQ, Capital},
    {"Marte", "D05", Marte},
    {"LenkeLK2500", "", LenkeLK2500},
    {"WeighTRUTest", "{RW}", WeighTRUTest},
    {"UranoUDC", kEOT, Urano},
    // the frames as the makers' manuals document them
    {"ToledoContinuous", kENQ, ToledoContinuous},
    {"Toledo9091Continuous", kENQ, ToledoContinuous},
    {"ToledoPrix", kENQ, ToledoPrix},
    {"ToledoPrt3", kENQ, ToledoB},
    {"LibratekSigned", "", LibratekSigned},
    {"LibratekWT3000IRSigned", kENQ, LibratekSigned},
    {"Digitron_ULStream", "", Digitron_ULStream},
    {"MagellanStatus", "W", MagellanStatus},
};

}  // namespace

std::span<const ModelFrames> AllModelFrames() { return kModelFrames; }

const ModelFrames* FindModelFrames(std::string_view name) {
    for (const ModelFrames& m : kModelFrames)
        if (m.name == name) return &m;
    return nullptr;
}

std::string Digits(double kg, int divisor, int width) {
    const long long units = std::llround(std::fabs(kg) * divisor);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, units);
    return buf;
}

std::string Decimal(double kg, int decimals, char point) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, kg);
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = point;
    return s;
}

}  // namespace qb::sim
