#include "displaycode/display_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "displaycode/translate.h"

namespace korva {
namespace {

ColourScheme Scheme() {
  ColourScheme scheme;
  scheme.SetU8(ColourScheme::kColoursOffset + 1, 0x1e);  // yellow on blue
  scheme.SetU8(ColourScheme::kColoursOffset + 2, 0x0c);  // light red on black
  return scheme;
}

DisplayScreen Renegade(std::string_view text) {
  return DrawDisplayText(text, DisplayBoard::kRenegade, Scheme());
}

DisplayScreen Telegard(std::string_view text) {
  return DrawDisplayText(text, DisplayBoard::kTelegard, Scheme());
}

std::string Trimmed(const DisplayScreen& screen, int row) {
  std::string text = screen.RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Hand-made ANSI screens whose cells are known.
struct AnsiCase {
  const char* what;
  std::string text;
  int column, row;
  std::uint8_t ch, attr;
};

TEST(DisplayScreen, DrawsAnsiScreensAsAnAnsiBbsTerminal) {
  const AnsiCase cases[] = {
      {"cursor position", "\x1b[5;10HX", 10, 5, 'X', 0x07},
      {"cursor up, down, forward, back", "\x1b[10;10H\x1b[2A\x1b[3C\x1b[1B\x1b[2DY", 11, 9, 'Y',
       0x07},
      {"bold brightens the foreground", "\x1b[1;31mR", 1, 1, 'R', 0x0c},
      {"bright foreground colours", "\x1b[94mB", 1, 1, 'B', 0x09},
      {"bright background (SGR 105)", "\x1b[105;30mM", 1, 1, 'M', 0xd0},
      {"blink as a bright background", "\x1b[5;44;37mK", 1, 1, 'K', 0x97},
      {"reverse", "\x1b[7;32;40mV", 1, 1, 'V', 0x20},
      {"reset", "\x1b[1;33;44m\x1b[0mN", 1, 1, 'N', 0x07},
      {"wrap at column 80", std::string(80, 'a') + "b", 1, 2, 'b', 0x07},
      {"column 80 itself", std::string(79, 'a') + "z", 80, 1, 'z', 0x07},
      {"clear and home", "junk\x1b[44m\x1b[2JH", 1, 1, 'H', 0x17},
      {"a clear blanks in the background colour", "junk\x1b[44m\x1b[2J", 40, 12, ' ', 0x17},
      {"form feed clears",
       "junk\x0c"
       "F",
       1, 1, 'F', 0x07},
      {"save and restore", "\x1b[3;3H\x1b[s\x1b[20;20Hx\x1b[uS", 3, 3, 'S', 0x07},
      {"PC characters", "\xdb\xb0\x01", 3, 1, 0x01, 0x07},
      {"block characters", "\xdb\xb0", 1, 1, 0xdb, 0x07},
      {"CR LF", "one\r\ntwo", 1, 2, 't', 0x07},
      {"Ctrl-Z ends the text", "A\x1aSAUCE00", 2, 1, ' ', 0x07},
      // Sequences that are not whole, or that ANSI-BBS terminals do not
      // know, are dropped: the text after them is drawn.
      {"an unfinished sequence", "\x1b[12\x01Z", 2, 1, 'Z', 0x07},
      {"ESC before a control character", "\x1b\x01[2bQ", 5, 1, 'Q', 0x07},
      {"REP with nothing before it", "\x1b[20bR", 1, 1, 'R', 0x07},
      {"an ESC with an intermediate, then what reads as REP", "\x1b&[20bR", 4, 1, 'R', 0x07},
      {"an OSC string", "\x1b]0;title\x07T", 8, 1, 'T', 0x07},
      // libvterm keeps 16 arguments: more would write past them.
      {"16 arguments are kept", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;31mR", 1, 1, 'R', 0x0c},
      {"17 arguments are dropped", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mR", 1, 1, 'R', 0x07},
      {"17 sub-parameters are dropped", "\x1b[45::::::::::::::::mR", 1, 1, 'R', 0x07},
  };
  for (const AnsiCase& c : cases) {
    const DisplayScreen screen = Renegade(c.text);
    const DisplayCell& cell = screen.At(c.column, c.row);
    EXPECT_EQ(cell.cell.ch, c.ch) << c.what;
    EXPECT_EQ(cell.cell.attr, c.attr) << c.what;
  }
}

// Texts without a control byte are drawn straight into the cells; they must
// give the cells libvterm gives, on both boards.
TEST(DisplayScreen, DrawsPlainTextsStraightIntoTheCellsAsTheTerminalDoes) {
  using namespace std::string_literals;
  const std::string plain[] = {
      "",
      "Main menu",
      "PC characters \x01\xdb\xb0\x7f\xff and a NUL \0 between"s,
      "|12|17Red on blue|07|16 |00black |15white |24|29taken |30 no code |1",
      "^1Yellow on blue ^2red ^0 ^9 ^ ^A trailing ^",
      "`1EYellow on blue `9Cblink `GZ no code `1",
      "%BN, %AB#05 %TG %ab %XY 50% off %",
      "~SA ~EL05~TG ~EL20 ~XY ~",
      "a bell \x07 shows nothing",
      "|01" + std::string(80, 'x') + "|14wrapped",
      std::string(80, '-'),
      std::string(2000, '#'),  // the screen's last cell
      "A\x1a"
      "after Ctrl-Z",
      "%AB#L\x1a"
      "a field width cut by Ctrl-Z",
  };
  for (const std::string& text : plain) {
    for (DisplayBoard board : {DisplayBoard::kRenegade, DisplayBoard::kTelegard}) {
      SCOPED_TRACE(text);
      const std::optional<DisplayScreen> direct = DrawPlainText(text, board, Scheme());
      ASSERT_TRUE(direct.has_value());
      EXPECT_TRUE(*direct == DrawThroughTerminal(text, board, Scheme()));
    }
  }
  // What the terminal must draw: controls, escapes, and a text that scrolls.
  const std::string terminal[] = {"one\r\ntwo",
                                  "\x1b[31mred",
                                  "tab\there",
                                  "back\bspace",
                                  "\x0c"
                                  "cleared",
                                  std::string(2001, '#')};
  for (const std::string& text : terminal) {
    EXPECT_EQ(DrawPlainText(text, DisplayBoard::kRenegade, Scheme()), std::nullopt) << text;
    EXPECT_TRUE(Renegade(text) == DrawThroughTerminal(text, DisplayBoard::kRenegade, Scheme()));
  }
}

TEST(DisplayScreen, KeepsTheRowsThatScrollOffAndMarksNothingOnAPlainScreen) {
  std::string text;
  for (int n = 1; n <= 30; ++n) text += "line " + std::to_string(n) + "\r\n";
  const DisplayScreen screen = Renegade(text);
  ASSERT_EQ(screen.rows(), 31);
  EXPECT_EQ(Trimmed(screen, 1), "line 1");
  EXPECT_EQ(Trimmed(screen, 30), "line 30");
  EXPECT_EQ(FirstDifference(screen, Telegard(text)), std::nullopt);
}

TEST(DisplayScreen, ReadsEachBoardsOwnCodes) {
  // Pipe codes as korvamci's writer reads them on both boards.
  EXPECT_EQ(Renegade("|12|17A").At(1, 1).cell.attr, 0x1c);
  EXPECT_EQ(Telegard("|12|17A").At(1, 1).cell.attr, 0x1c);
  EXPECT_EQ(Renegade("|25A").At(1, 1).cell, (Cell{'A', 0x07}));  // taken, no change
  EXPECT_EQ(Renegade("|30A").At(1, 1).cell.ch, '|');             // no code
  // A foreground pipe code clears blink.
  EXPECT_EQ(Renegade("\x1b[5;44;37m|14A").At(1, 1).cell.attr, 0x1e);
  // Caret codes are Renegade's, through SCHEME.DAT; backquote codes Telegard's.
  EXPECT_EQ(Renegade("^1A").At(1, 1).cell, (Cell{'A', 0x1e}));
  EXPECT_EQ(Telegard("^1A").At(1, 1).cell.ch, '^');
  EXPECT_EQ(Telegard("`1EA").At(1, 1).cell, (Cell{'A', 0x1e}));
  EXPECT_EQ(Renegade("`1EA").At(1, 1).cell.ch, '`');
  EXPECT_EQ(Telegard("`1GA").At(1, 1).cell.ch, '`');
}

TEST(DisplayScreen, MarksMciCodesThatBothBoardsExpand) {
  const DisplayScreen before = Renegade("Hi %BN, %AB#05!");
  const DisplayScreen after = Telegard(TranslateDisplayBuffer("Hi %BN, %AB#05!", Scheme()));
  // A field width is not drawn: both forms of a code take three cells.
  EXPECT_EQ(Trimmed(before, 1), "Hi %BN, %AB!");
  EXPECT_EQ(Trimmed(after, 1), "Hi ~SA, ~TG!");
  EXPECT_FALSE(before.At(3, 1).mci);
  EXPECT_TRUE(before.At(4, 1).mci);
  EXPECT_TRUE(before.At(11, 1).mci);
  EXPECT_FALSE(before.At(12, 1).mci);
  EXPECT_TRUE(after.At(11, 1).mci);
  EXPECT_EQ(FirstDifference(before, after), std::nullopt);
  // A Renegade code that Telegard does not have keeps its two letters: the
  // screens differ where Renegade showed the text and Telegard has a code.
  EXPECT_EQ(FirstDifference(Renegade("%TG"), Telegard("~TG")), (CellPosition{1, 1}));
}

TEST(DisplayScreen, FindsWhereAConvertedTextLooksDifferent) {
  struct Case {
    const char* text;
    std::optional<CellPosition> first;
  } cases[] = {
      {"^1Yellow on blue ^2red", std::nullopt},  // colours convert faithfully
      {"|03%BN", std::nullopt},                  // an MCI code on both sides
      {"Save 50% now", CellPosition{8, 1}},      // a literal % becomes ~
      {"\r\n2^8", std::nullopt},    // both boards take ^8 as a colour: neither shows it
      {"%XY", CellPosition{1, 1}},  // no MCI code, yet ~XY
      // The conversion takes a Ctrl-Z as a field width's last character:
      // what followed it shows.
      {"%AB#1\x1aSAUCE", CellPosition{4, 1}},
  };
  for (const Case& c : cases) {
    const DisplayScreen before = Renegade(c.text);
    const DisplayScreen after = Telegard(TranslateDisplayBuffer(c.text, Scheme()));
    EXPECT_EQ(FirstDifference(before, after), c.first) << c.text;
  }
}

}  // namespace
}  // namespace korva
