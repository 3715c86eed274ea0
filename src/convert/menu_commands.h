// Menu command translation: Renegade and Telegard name many of the same menu
// actions with different two-character command codes. MenuCommandTable turns
// a Renegade code into Telegard's; for "OP" the code stays and the option text
// (the sub-function's number) is turned through OpOptionTable instead, the two
// packages numbering those sub-functions differently.
//
// Both tables are searched from the top with exact, case-sensitive
// comparison. The first matching row decides and what it writes is never
// looked up again: "*4" and "*7" change places, and "*8" becomes "*6" (not
// "*3"), because each command takes one step only.
#pragma once

#include <string>
#include <string_view>

namespace korva {

struct MenuCommandRow {
  std::string_view renegade;
  std::string_view telegard;
  bool translates_options;  // the code stays; the option text goes through OpOptionTable
};

constexpr bool kCode = false;
constexpr bool kOptions = true;

// clang-format off
inline constexpr MenuCommandRow MenuCommandTable[] = {
    // Renegade  Telegard
    {"FS",       "FF", kCode},
    {"FB",       "FG", kCode},
    {"FF",       "FK", kCode},
    {"OB",       "OA", kCode},
    {"OF",       "OE", kCode},
    {"ON",       "OL", kCode},
    {"OL",       "OX", kCode},
    {"OG",       "  ", kCode},     // no Telegard counterpart: two blanks
    {"OE",       "  ", kCode},
    {"!D",       "QD", kCode},
    {"!P",       "QO", kCode},
    {"!U",       "QU", kCode},
    {"$D",       "TD", kCode},     // time bank: deposit
    {"OP",       "OP", kOptions},
    {"*R",       "*C", kCode},
    {"*Z",       "*H", kCode},
    {"*N",       "*I", kCode},
    {"*B",       "*M", kCode},
    {"*L",       "*O", kCode},
    {"*P",       "*S", kCode},
    {"*C",       "*X", kCode},
    {"*6",       "*3", kCode},
    {"*7",       "*4", kCode},
    {"*8",       "*6", kCode},
    {"*4",       "*7", kCode},
    {"*5",       "*8", kCode},
    {"*3",       "  ", kCode},
};
// clang-format on

struct OpOptionRow {
  std::string_view renegade;
  std::string_view telegard;  // empty: the option text becomes empty
};

// clang-format off
inline constexpr OpOptionRow OpOptionTable[] = {
    // Renegade  Telegard
    {"10",       "1"},
    {"7",        "2"},
    {"1",        "3"},
    {"4",        "4"},
    {"14",       "5"},
    {"8",        "7"},
    {"12",       "10"},
    {"5",        "11"},
    {"6",        "12"},
    {"11",       "14"},
    {"3",        "15"},
    {"16",       "15"},
    {"17",       "15"},
    {"26",       "16"},
    {"9",        "8"},
    {"15",       "17"},
    {"18",       "20"},
    {"24",       "21"},
    {"20",       "54"},
    {"22",       "24"},
    {"28",       "23"},
    {"19",       "56"},
    {"29",       "55"},
    {"21",       ""},
    {"23",       ""},
    {"27",       ""},
};
// clang-format on

// Rewrites a menu command's code (at most 2 characters) and, for "OP", its
// option text (at most 50 characters) in place. A code or option text that
// matches no row is left exactly as it was.
void TranslateMenuCommand(std::string& code, std::string& options);

}  // namespace korva
