// The MCI code table: every Renegade MCI code that has a Telegard counterpart.
// Searched from the top with exact, case-sensitive comparison; a code that
// matches no row keeps its two characters.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace korva {

struct MciCodePair {
  std::string_view renegade;  // exactly two characters
  std::string_view telegard;  // exactly two characters
};

// clang-format off
inline constexpr std::array<MciCodePair, 70> MciCodeTable{{
    // Renegade  Telegard
    {"AB", "TG"},
    {"AD", "UB"},
    {"AO", "DA"},
    {"BD", "CB"},
    {"BN", "SA"},
    {"BP", "SF"},
    {"CL", "SC"},
    {"CM", "MO"},
    {"CN", "CC"},
    {"CR", "TE"},
    {"CT", "CG"},
    {"D1", "VI"},
    {"D2", "VJ"},
    {"D3", "VK"},
    {"DA", "SD"},
    {"DB", "TF"},
    {"DD", "RF"},
    {"DE", "SW"},
    {"DK", "TJ"},
    {"DL", "TK"},
    {"DS", "US"},
    {"ED", "UY"},
    {"EX", "UX"},
    {"F#", "FN"},
    {"FK", "FD"},
    {"FN", "UF"},
    {"HM", "MH"},
    {"KD", "RK"},
    {"KR", "RB"},
    {"LC", "UI"},
    {"LF", "SM"},
    {"LN", "UL"},
    {"LO", "UA"},
    {"M#", "MN"},
    {"ML", "CM"},
    {"MO", "CO"},
    {"MR", "MH"},
    {"ND", "CN"},
    {"NR", "RD"},
    {"O1", "UT"},
    {"O2", "VS"},
    {"O3", "VC"},
    {"O4", "VE"},
    {"O5", "VP"},
    {"O6", "VH"},
    {"PA", "SP"},
    {"PC", "TD"},
    {"PN", "UD"},
    {"PO", "DD"},
    {"PS", "TA"},
    {"RN", "UR"},
    {"S1", "S1"},
    {"S2", "S2"},
    {"S3", "S3"},
    {"SC", "SN"},
    {"SL", "US"},
    {"SN", "SS"},
    {"SX", "UG"},
    {"TC", "TP"},
    {"TD", "TM"},
    {"TI", "ST"},
    {"TK", "TL"},
    {"TL", "CT"},
    {"UA", "UP"},
    {"UB", "UO"},
    {"UC", "TQ"},
    {"UK", "TH"},
    {"UL", "TI"},
    {"VR", "SV"},
    {"ZP", "UC"},
}};
// clang-format on

namespace mci_table_checks {
constexpr bool WellFormed() {
  for (std::size_t i = 0; i < MciCodeTable.size(); ++i) {
    if (MciCodeTable[i].renegade.size() != 2 || MciCodeTable[i].telegard.size() != 2) return false;
    // Strictly ascending Renegade codes: all different, in character order.
    if (i > 0 && !(MciCodeTable[i - 1].renegade < MciCodeTable[i].renegade)) return false;
  }
  return true;
}
static_assert(WellFormed(), "MCI codes are two characters, Renegade codes ascending and unique");
}  // namespace mci_table_checks

}  // namespace korva
