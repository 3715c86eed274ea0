#include "convert/menu_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace korva {
namespace {

struct CommandCase {
  const char* code;
  const char* options;
  const char* want_code;
  const char* want_options;
};

// clang-format off
constexpr CommandCase kCommandCases[] = {
    // The two swaps: each code takes one step and is not looked up again.
    {"*4", "",     "*7", ""},
    {"*7", "",     "*4", ""},
    {"OL", "",     "OX", ""},
    {"ON", "",     "OL", ""},
    // The three-step chains: *8 -> *6 -> *3 -> blanks, and FS -> FF -> FK.
    {"*8", "",     "*6", ""},
    {"*6", "",     "*3", ""},
    {"*3", "",     "  ", ""},
    {"FS", "",     "FF", ""},
    {"FF", "",     "FK", ""},
    // Codes with no counterpart become two blanks; the options stay.
    {"OG", "x",    "  ", "x"},
    {"OE", "",     "  ", ""},
    // An ordinary row leaves the options alone, even when they look like an OP number.
    {"$D", "10",   "TD", "10"},
    {"$W", "",     "$W", ""},  // not in the table: kept as it is
    {"*R", "ALL",  "*C", "ALL"},
    // OP keeps its code; its whole option text goes through the option table.
    {"OP", "10",   "OP", "1"},
    {"OP", "1",    "OP", "3"},
    {"OP", "16",   "OP", "15"},
    {"OP", "29",   "OP", "55"},
    {"OP", "21",   "OP", ""},
    {"OP", "27",   "OP", ""},
    {"OP", "2",    "OP", "2"},
    {"OP", "13",   "OP", "13"},
    {"OP", "25",   "OP", "25"},
    {"OP", " 7",   "OP", " 7"},
    {"OP", "07",   "OP", "07"},
    {"OP", "",     "OP", ""},
    // Exact, case-sensitive matching: lower case and unknown codes stay.
    {"op", "10",   "op", "10"},
    {"fs", "",     "fs", ""},
    {"",   "",     "",   ""},
    {"G",  "",     "G",  ""},
    {"MM", "MAIN", "MM", "MAIN"},
};
// clang-format on

TEST(MenuCommandTable, TranslatesEachCaseInOneStep) {
  for (const CommandCase& c : kCommandCases) {
    std::string code = c.code;
    std::string options = c.options;
    TranslateMenuCommand(code, options);
    EXPECT_EQ(code, c.want_code) << "code \"" << c.code << "\" options \"" << c.options << "\"";
    EXPECT_EQ(options, c.want_options)
        << "code \"" << c.code << "\" options \"" << c.options << "\"";
  }
}

TEST(MenuCommandTable, EveryRowWritesItsOwnCodeWhateverOtherRowsSay) {
  for (const MenuCommandRow& row : MenuCommandTable) {
    std::string code(row.renegade);
    std::string options = "keep";
    TranslateMenuCommand(code, options);
    EXPECT_EQ(code, row.telegard) << row.renegade;
    EXPECT_EQ(options, "keep") << row.renegade;
  }
  for (const OpOptionRow& row : OpOptionTable) {
    std::string code = "OP";
    std::string options(row.renegade);
    TranslateMenuCommand(code, options);
    EXPECT_EQ(options, row.telegard) << row.renegade;
  }
}

}  // namespace
}  // namespace korva
