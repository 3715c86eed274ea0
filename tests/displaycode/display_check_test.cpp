#include "displaycode/display_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "displaycode/scheme.h"
#include "displaycode/translate.h"

namespace korva {
namespace {

using Reason = DisplayWarning::Reason;

struct Case {
  std::string content;
  std::size_t mci_codes;
  std::size_t colour_codes;
  // Each warning as "line:column reason".
  std::vector<std::string> warnings;
};

std::string Shown(const DisplayWarning& w) {
  static const char* const kNames[] = {"unknown",  "literal",    "caret-in-escape",
                                       "too-long", "unfinished", "nul"};
  return std::to_string(w.line) + ":" + std::to_string(w.column) + " " + kNames[w.reason];
}

TEST(CheckDisplayFile, CountsCodesAndNamesEachDoubtfulPlace) {
  const std::vector<Case> cases = {
      {"", 0, 0, {}},
      {"%LO %S1 ^1 %AB#05 %UB#00", 4, 1, {}},  // S1 is a row of its own
      {"Save 50% now", 1, 0, {"1:8 literal"}},
      {"100%", 0, 0, {}},  // the last two bytes are no code
      {"50%10 off", 1, 0, {"1:3 literal"}},
      {"a\r\nsee %XY there", 1, 0, {"2:5 unknown"}},
      {"%lo", 1, 0, {"1:1 unknown"}},  // the table is case-sensitive
      // A "%" at a line end takes the line end as its two characters.
      {"100%\r\nnext", 1, 0, {"1:4 literal"}},
      // The MCI step takes "%^1" whole: no colour code is left.
      {"%^1", 1, 0, {"1:1 unknown"}},
      {"2^8", 0, 1, {}},
      // ESC [ 1 ; ^ is a whole sequence, ended by the caret, which the colour
      // step takes; a colour code after a sequence is fine.
      {"\x1b[1;^3m", 0, 1, {"1:5 caret-in-escape"}},
      {"\x1b[1;33m^3\x1b[2J\x1b[10;5H\x1b"
       "7",
       0,
       1,
       {}},
      {"ok\x1b", 0, 0, {"1:3 unfinished"}},
      {"\x1b[12\r\n\x1b\x01", 0, 0, {"1:1 unfinished", "2:1 unfinished"}},
      {std::string("ab\0cd\0e", 7), 0, 0, {"1:3 nul"}},  // named once
  };
  for (const Case& c : cases) {
    const DisplayFileCheck check = CheckDisplayFile(c.content);
    std::vector<std::string> warnings;
    for (const DisplayWarning& w : check.warnings) warnings.push_back(Shown(w));
    EXPECT_EQ(check.mci_codes, c.mci_codes) << c.content;
    EXPECT_EQ(check.colour_codes, c.colour_codes) << c.content;
    EXPECT_EQ(warnings, c.warnings) << c.content;
  }
}

TEST(CheckDisplayFile, WarnsWhereTheFileOrItsConversionPasses32767Bytes) {
  EXPECT_TRUE(CheckDisplayFile(std::string(kDisplayBufferSize, 'a')).warnings.empty());
  auto longer = CheckDisplayFile(std::string(kDisplayBufferSize + 1, 'a'));
  ASSERT_EQ(longer.warnings.size(), 1u);
  EXPECT_EQ(Shown(longer.warnings[0]), "1:32768 too-long");
  // 16,383 colour codes fit as 32,766 bytes, but each becomes three: the
  // 10,923rd passes the limit.
  std::string carets;
  for (int i = 0; i < 16383; ++i) carets += "^1";
  auto grown = CheckDisplayFile(carets);
  ASSERT_EQ(grown.warnings.size(), 1u);
  EXPECT_EQ(Shown(grown.warnings[0]), "1:21845 too-long");
}

TEST(CheckDisplayFile, ConvertedSizeIsTheTranslationsOnArbitraryBytes) {
  ColourScheme scheme;
  std::mt19937 random(27);
  const std::string alphabet("%^#0123456789 ABLOSU\x1b[;mHJ\r\n\0", 29);
  for (int round = 0; round < 200; ++round) {
    std::string content(static_cast<std::size_t>(random() % 300), ' ');
    for (char& c : content) {
      c = round % 2 == 0 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
    }
    EXPECT_EQ(CheckDisplayFile(content).converted_size,
              TranslateDisplayBuffer(content, scheme).size());
  }
}

TEST(DisplayWarning, TextNamesThePlaceAndShowsControlBytes) {
  const DisplayFileCheck check = CheckDisplayFile("x\n%XY 5%\r\n");
  ASSERT_EQ(check.warnings.size(), 2u);
  EXPECT_EQ(check.warnings[0].Text(), "line 2, column 1: %XY is no MCI code; it becomes ~XY");
  EXPECT_EQ(check.warnings[1].Text(),
            "line 2, column 6: \"%<0D><0A>\" looks like text; the % becomes ~");
}

}  // namespace
}  // namespace korva
