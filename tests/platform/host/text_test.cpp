/*
 * Checks the text helpers against literal expected values, from number parsing and padding to
 * fixed-width fields, path pieces and colour codes. The tests share nothing and touch no host
 * file, so they run in any order. Only the steps of the field test depend on each other, since
 * they reuse one buffer.
 */
#include "platform/host/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva {
namespace {

TEST(TextToNumber, ParsesAsTheRunTimeLibraryDoes) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // A refused text gives -1, so -1 alone does not tell a caller that parsing failed. Leading
  // blanks are skipped but a trailing one refuses the text, and a sign cannot stand before the $.
  const Case cases[] = {
      {"12", 12},
      {" 12", 12},
      {"12 ", -1},
      {"$1F", 31},
      {"$1f", 31},
      {"1E", -1},
      {"", -1},
      {"   ", -1},
      {"-5", -5},
      {"+7", 7},
      {"-", -1},
      {"$", -1},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
      {"$100000000", -1},
      {"2147483647", 2147483647},
      {"2147483648", -1},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -1},
      {"00", 0},
      {"0x1", -1},
      {"-$1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Padding, CutsAndFills) {
  EXPECT_EQ(PadRight("abc", ' ', 5), "abc  ");
  EXPECT_EQ(PadLeft("abc", ' ', 5), "  abc");
  EXPECT_EQ(PadRight("abcdefg", ' ', 5), "abcde");
  // Padding on the left still cuts from the right: the first five characters stay, not the last
  // five.
  EXPECT_EQ(PadLeft("abcdefg", ' ', 5), "abcde");
  EXPECT_EQ(PadRight("abc", ' ', 0), "");
  EXPECT_EQ(PadLeft("abc", '.', -3), "");
  EXPECT_EQ(PadRight("", '-', 3), "---");
  EXPECT_EQ(PadRight("x", ' ', 300).size(), 255u);
  EXPECT_EQ(ZeroPad(7, 2), "07");
  EXPECT_EQ(ZeroPad(123, 2), "123");
  // The zeros go before the sign: "-5" has two characters, so width 3 adds one zero in front.
  EXPECT_EQ(ZeroPad(-5, 3), "0-5");
  EXPECT_EQ(ZeroPad(0, 0), "0");
}

TEST(Case, ChangesAsciiLettersOnly) {
  EXPECT_EQ(UpperCase("john smith \x82t\xE9"), "JOHN SMITH \x82T\xE9");
  EXPECT_EQ(LowerCase("ABC-\x90Z"), "abc-\x90z");
  EXPECT_EQ(ProperCase("BIG BLUE BOX"), "Big Blue Box");
  // Only a space starts a new word; the letter after a hyphen or an apostrophe is not raised.
  EXPECT_EQ(ProperCase("ONE-TWO"), "One-two");
  EXPECT_EQ(ProperCase("mary-ann o'neil"), "Mary-ann O'neil");
  EXPECT_EQ(ProperCase("  two  spaces"), "  Two  Spaces");
  EXPECT_EQ(ProperCase(""), "");
}

TEST(Fields, CopyBetweenTextsAndFixedFields) {
  // The 0xEE filler differs from both text and padding, so a byte written past the width of 36
  // shows.
  std::vector<std::uint8_t> field(40, 0xEE);
  StringToField("Hello", field.data(), 36, '\0');
  EXPECT_EQ(std::string(field.begin(), field.begin() + 5), "Hello");
  for (int i = 5; i < 36; ++i) EXPECT_EQ(field[i], 0) << i;
  EXPECT_EQ(field[36], 0xEE);  // nothing beyond the width

  std::string forty(40, 'x');
  StringToField(forty, field.data(), 36, '\0');
  EXPECT_EQ(std::string(field.begin(), field.begin() + 36), std::string(36, 'x'));
  EXPECT_EQ(FieldToString(field.data(), 35, 35), std::string(35, 'x'));

  // A zero in the first byte ends the text, though the x's of the previous step still follow it.
  field[0] = 0;
  EXPECT_EQ(FieldToString(field.data(), 35, 35), "");
  std::uint8_t name[8] = {'S', 'Y', 'S', 'O', 'P', 0, 'Q', 'Q'};
  EXPECT_EQ(FieldToString(name, 8, 3), "SYS");
  EXPECT_EQ(FieldToString(name, 8, 36), "SYSOP");
}

TEST(PathText, BackslashBaseNameAndExtension) {
  EXPECT_EQ(AddBackslash("C:\\BBS"), "C:\\BBS\\");
  EXPECT_EQ(AddBackslash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(AddBackslash(""), "\\");
  EXPECT_EQ(AddBackslash("/srv/bbs/"), "/srv/bbs/");
  EXPECT_EQ(AddBackslash("/srv/bbs"), "/srv/bbs/");
  // With both separators in the path, the backslash is the one added.
  EXPECT_EQ(AddBackslash("/srv\\bbs"), "/srv\\bbs\\");

  struct Case {
    const char* path;
    const char* base;
    const char* extension;
  };
  // The name splits at its first dot, then the base is cut to eight characters and the extension
  // to its dot and three more: ".TAR.GZ" leaves ".TAR".
  const Case cases[] = {
      {"WELCOME.ANS", "WELCOME", ".ANS"},           {"NEWS", "NEWS", ""},
      {"C:\\RG\\TEXT\\LOGON.ASC", "LOGON", ".ASC"}, {"D:MENU.MNU", "MENU", ".MNU"},
      {"LONGFILENAME.TEXT", "LONGFILE", ".TEX"},    {"ARCHIVE.TAR.GZ", "ARCHIVE", ".TAR"},
      {"files/readme.txt", "readme", ".txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileBaseName(c.path), c.base) << c.path;
    EXPECT_EQ(FileExtension(c.path), c.extension) << c.path;
  }
}

TEST(StripColourCodes, DropsAllThreeKindsOfCode) {
  EXPECT_EQ(StripColourCodes("^3Hello |15world`0E!"), "Hello world!");
  EXPECT_EQ(StripColourCodes("plain"), "plain");
  // A code cut short by the end of the text is dropped too.
  EXPECT_EQ(StripColourCodes("end|1"), "end");
  EXPECT_EQ(StripColourCodes("end^"), "end");
  EXPECT_EQ(StripColourCodes(""), "");
}

TEST(HexDigit, GivesUpperCaseDigits) {
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(9), '9');
  EXPECT_EQ(HexDigit(10), 'A');
  EXPECT_EQ(HexDigit(15), 'F');
}

}  // namespace
}  // namespace korva
