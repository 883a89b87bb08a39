/*
 * Numbers the scale models and gives each one its text. The enum and the name array are tied
 * together by position alone: balToledo2090 has the value 3, and entry 3 of the array is
 * "Toledo2090". A change to one list must be made at the same place in the other.
 */
#pragma once
// The 36 scale models, in the order of the configuration screen's list.
#include <array>
#include <string_view>

namespace qb::scale {

// The values run from 0 to 35 without gaps, so a model can index an array and a loop counter can
// be cast back to a model.
enum TBalancaModelo : int {
    balNenhum,
    balFilizola,
    balToledo,
    balToledo2090,
    balToledo2180,
    balUrano,
    balLucasTec,
    balMagna,
    balDigitron,
    balMagellan,
    balUranoPOP,
    balLider,
    balRinnert,
    balMuller,
    balSaturno,
    balAFTS,
    balGenerica,
    balLibratek,
    balMicheletti,
    balAlfa,
    balToledo9091_8530_8540,
    balWeightechWT1000,
    balMarelCG62XL,
    balWeightechWT3000_ABS,
    balToledo2090N,
    balToledoBCS21,
    balPrecision,
    balDigitron_UL,
    balLibratekWT3000IR,
    balToledoTi420,
    balWeightechWT27R_ETH,
    balCapital,
    balMarte,
    balLenkeLK2500,
    balWeighTRUTest,
    balUranoUDC,
};

// Must equal the number of enum members. Too few names would still compile and leave empty texts
// at the end of the array.
inline constexpr int kModelCount = 36;

// Member names without the "bal" prefix; also the texts the settings file keeps.
inline constexpr std::array<std::string_view, kModelCount> kModelNames = {
    "Nenhum",
    "Filizola",
    "Toledo",
    "Toledo2090",
    "Toledo2180",
    "Urano",
    "LucasTec",
    "Magna",
    "Digitron",
    "Magellan",
    "UranoPOP",
    "Lider",
    "Rinnert",
    "Muller",
    "Saturno",
    "AFTS",
    "Generica",
    "Libratek",
    "Micheletti",
    "Alfa",
    "Toledo9091_8530_8540",
    "WeightechWT1000",
    "MarelCG62XL",
    "WeightechWT3000_ABS",
    "Toledo2090N",
    "ToledoBCS21",
    "Precision",
    "Digitron_UL",
    "LibratekWT3000IR",
    "ToledoTi420",
    "WeightechWT27R_ETH",
    "Capital",
    "Marte",
    "LenkeLK2500",
    "WeighTRUTest",
    "UranoUDC",
};

}  // namespace qb::scale
