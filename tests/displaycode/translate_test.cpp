#include "displaycode/translate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displaycode/mci_table.h"

namespace korva {
namespace {

// A scheme whose entry n holds n, but for the entries the cases name.
ColourScheme TestScheme() {
  ColourScheme scheme;
  for (int n = 0; n < ColourScheme::kColourCount; ++n) {
    scheme.SetU8At(ColourScheme::kColoursOffset + static_cast<std::size_t>(n),
                   static_cast<std::uint8_t>(n));
  }
  scheme.SetU8(ColourScheme::kColoursOffset + 1, 14);   // yellow on black
  scheme.SetU8(ColourScheme::kColoursOffset + 2, 31);   // white on blue
  scheme.SetU8(ColourScheme::kColoursOffset + 3, 0);    // black on black
  scheme.SetU8(ColourScheme::kColoursOffset + 4, 7);    // light grey on black
  scheme.SetU8(ColourScheme::kColoursOffset + 5, 140);  // blinking red on dark grey
  scheme.SetU8(ColourScheme::kColoursOffset + 9, 0xAB);
  return scheme;
}

struct Case {
  std::string input;
  std::string expected;
};

// ---- The MCI code table ----

TEST(MciCodeTable, HoldsTheSeventyPairsInOrder) {
  // Renegade code and Telegard code, row by row from the top.
  const std::string expected =
      "ABTG ADUB AODA BDCB BNSA BPSF CLSC CMMO CNCC CRTE "
      "CTCG D1VI D2VJ D3VK DASD DBTF DDRF DESW DKTJ DLTK "
      "DSUS EDUY EXUX F#FN FKFD FNUF HMMH KDRK KRRB LCUI "
      "LFSM LNUL LOUA M#MN MLCM MOCO MRMH NDCN NRRD O1UT "
      "O2VS O3VC O4VE O5VP O6VH PASP PCTD PNUD PODD PSTA "
      "RNUR S1S1 S2S2 S3S3 SCSN SLUS SNSS SXUG TCTP TDTM "
      "TIST TKTL TLCT UAUP UBUO UCTQ UKTH ULTI VRSV ZPUC ";
  std::string actual;
  for (const MciCodePair& row : MciCodeTable) {
    actual += std::string(row.renegade) + std::string(row.telegard) + " ";
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(MciCodeTable.size(), 70u);
}

TEST(MciCodeTable, LookupFindsEveryRowAndKeepsUnknownCodes) {
  for (const MciCodePair& row : MciCodeTable) {
    EXPECT_EQ(LookupMciCode(row.renegade), row.telegard) << row.renegade;
  }
  EXPECT_EQ(LookupMciCode("QQ"), "QQ");
  EXPECT_EQ(LookupMciCode("ab"), "ab");  // exact, case-sensitive
  EXPECT_EQ(LookupMciCode("Ab"), "Ab");
  EXPECT_EQ(LookupMciCode(" o"), " o");
}

// ---- MCI codes ----

TEST(TranslateMciCodes, ExamplesAndEdgeCases) {
  const std::vector<Case> cases = {
      {"%LO", "~UA"},         {"%AB#15", "~EL15~TG"},
      {"%AB#00", "~TG"},      {"%ab", "~ab"},
      {"%QQ", "~QQ"},         {"", ""},
      {"100%", "100%"},  // "%" last
      {"x%A", "x%A"},    // "%" second to last
      {"50% off", "50~ off"}, {"%%AB", "~%AB"},
      {"%AB#5", "~TG#5"},  // the suffix needs both digits inside the text
      {"%AB#x7", "~TG"},      {"%AB#-4", "~TG"},
      {"%AB# 7", "~EL07~TG"},                     // a leading blank is allowed
      {"%AB#99", "~EL99~TG"}, {"%AB#5 ", "~TG"},  // "5 " is no number (a trailing blank)
      {"%AB#05", "~EL05~TG"}, {"%AB#40", "~EL40~TG"},
      {"%QQ#07", "~EL07~QQ"},  // the suffix works on any code
      {"%UB", "~UO"},          // never looked up a second time
      {"%AD", "~UB"},         {"%DS %SL", "~US ~US"},
      {"%HM %MR", "~MH ~MH"}, {"%S1%S2%S3", "~S1~S2~S3"},
      {"%F#%M#", "~FN~MN"},   {"Hi %BN, you are caller %CN.", "Hi ~SA, you are caller ~CC."},
      {"%LO%", "~UA%"},       {"%AB#1", "~TG#1"},
      {"%AB##12", "~TG2"},  // "#1" is no number; six characters consumed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateMciCodes(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(TranslateMciCodes, DoesNotChangeItsInput) {
  const std::string text = "%LO and %AB#05";
  const std::string copy = text;
  EXPECT_EQ(TranslateMciCodes(text), "~UA and ~EL05~TG");
  EXPECT_EQ(text, copy);
}

TEST(TranslateMciCodes, KeepsAtMost255Characters) {
  // 84 codes of 3 characters: 252 characters in, 252 out, then one code more.
  std::string text;
  for (int i = 0; i < 84; ++i) text += "%LO";
  EXPECT_EQ(TranslateMciCodes(text).size(), 252u);
  // A six-character code at 252 becomes eight: only "~EL" fits.
  std::string longer = text + "%AB#05";
  std::string result = TranslateMciCodes(longer);
  ASSERT_EQ(result.size(), 255u);
  EXPECT_EQ(result.substr(249), "~UA~EL");
  // The scan runs on past the cut without harm.
  EXPECT_EQ(TranslateMciCodes(std::string(300, 'x') + "%LO"), std::string(255, 'x'));
}

TEST(TranslateMciCode, OneStepOnABufferWithItsOwnEnd) {
  std::string out = "before:";
  EXPECT_EQ(TranslateMciCode("%AB#05", 0, out), 6u);
  EXPECT_EQ(out, "before:~EL05~TG");

  out.clear();
  // The end of the text is the end of the view, not a 255-character limit.
  std::string buffer = std::string(400, '.') + "%LO#12";
  EXPECT_EQ(TranslateMciCode(buffer, 400, out), 6u);
  EXPECT_EQ(out, "~EL12~UA");

  out.clear();
  EXPECT_EQ(TranslateMciCode(std::string_view("%AB#05").substr(0, 5), 0, out), 3u);
  EXPECT_EQ(out, "~TG");

  out.clear();
  EXPECT_EQ(TranslateMciCode("%AB#00", 0, out), 6u);
  EXPECT_EQ(out, "~TG");
}

// ---- Colour codes ----

TEST(SchemeColourCode, BackquoteAndTwoUpperCaseHexDigits) {
  const ColourScheme scheme = TestScheme();
  EXPECT_EQ(SchemeColourCode('1', scheme), "`0E");
  EXPECT_EQ(SchemeColourCode('2', scheme), "`1F");
  EXPECT_EQ(SchemeColourCode('3', scheme), "`00");
  EXPECT_EQ(SchemeColourCode('4', scheme), "`07");
  EXPECT_EQ(SchemeColourCode('5', scheme), "`8C");
  EXPECT_EQ(SchemeColourCode('9', scheme), "`AB");
  EXPECT_EQ(SchemeColourCode('0', scheme), "`00");
  EXPECT_EQ(SchemeColourCode('8', scheme), "`08");
}

TEST(TranslateColourCodes, ExamplesAndEdgeCases) {
  const ColourScheme scheme = TestScheme();
  const std::vector<Case> cases = {
      {"^1Hello ^2world", "`0EHello `1Fworld"},
      {"", ""},
      {"end^", "end^"},  // a caret last
      {"^A", "^A"},
      {"^ 1", "^ 1"},
      {"^^1", "^`0E"},  // the second caret starts its own test
      {"^10", "`0E0"},
      {"^3x^4y^5z", "`00x`07y`8Cz"},
      {"^0^9", "`00`AB"},
      {"%LO^1", "%LO`0E"},  // MCI codes are no business of this step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateColourCodes(c.input, scheme), c.expected) << "input: " << c.input;
  }
}

TEST(TranslateColourCodes, KeepsAtMost255Characters) {
  const ColourScheme scheme = TestScheme();
  // 127 codes of two characters grow to 381 characters; 255 are kept.
  std::string text;
  for (int i = 0; i < 127; ++i) text += "^1";
  std::string result = TranslateColourCodes(text, scheme);
  ASSERT_EQ(result.size(), 255u);
  EXPECT_EQ(result.substr(252), "`0E");
  EXPECT_EQ(TranslateColourCodes(std::string(254, 'x') + "^2", scheme),
            std::string(254, 'x') + "`");
}

// ---- Both, as a text and as a whole buffer ----

TEST(TranslateDisplayCodes, MciCodesFirstThenColourCodes) {
  const ColourScheme scheme = TestScheme();
  EXPECT_EQ(TranslateDisplayCodes("%^1", scheme), "~`0E");
  EXPECT_EQ(TranslateDisplayCodes("^1%LO ^2%AB#03", scheme), "`0E~UA `1F~EL03~TG");
  EXPECT_EQ(TranslateDisplayCodes("", scheme), "");
  std::string text;
  for (int i = 0; i < 100; ++i) text += "^1%LO";
  EXPECT_EQ(TranslateDisplayCodes(text, scheme).size(), 255u);
}

TEST(TranslateDisplayBuffer, OnePassWithNoLengthLimit) {
  const ColourScheme scheme = TestScheme();
  EXPECT_EQ(TranslateDisplayBuffer("^1Hello %LO^2", scheme), "`0EHello ~UA`1F");
  // At each position an MCI code is tried first: "%^1" is the code "^1".
  EXPECT_EQ(TranslateDisplayBuffer("%^1", scheme), "~^1");
  // A "%" at the end of a line takes the line break as its two characters.
  EXPECT_EQ(TranslateDisplayBuffer("50%\r\nnext", scheme), "50~\r\nnext");
  EXPECT_EQ(TranslateDisplayBuffer("line ^1\r\n", scheme), "line `0E\r\n");
  EXPECT_EQ(TranslateDisplayBuffer("x%A", scheme), "x%A");
  EXPECT_EQ(TranslateDisplayBuffer("x^", scheme), "x^");
  EXPECT_EQ(TranslateDisplayBuffer(std::string("a\0%LO", 5), scheme), std::string("a\0~UA", 5));

  std::string big;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    big += "^1%AB#05.";
    expected += "`0E~EL05~TG.";
  }
  EXPECT_EQ(TranslateDisplayBuffer(big, scheme), expected);
}

}  // namespace
}  // namespace korva
