#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/pipe.h"
#include "console/renderer.h"
#include "platform/terminal/keyboard.h"

namespace korva {
namespace {

std::string Row(const Screen& screen, int row) {
  std::string text = screen.RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Screen, WrapsAtTheRightEdgeAndScrollsTheWindowOnly) {
  Screen screen;
  screen.Put(std::string(80, 'A'));
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 2);
  screen.SetWindow(1, 7, 80, 25);
  for (int i = 1; i <= 20; ++i) screen.Put("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(Row(screen, 1), std::string(80, 'A'));  // above the window: untouched
  EXPECT_EQ(Row(screen, 7), "line 3");
  EXPECT_EQ(Row(screen, 24), "line 20");
  EXPECT_EQ(Row(screen, 25), "");
  EXPECT_EQ(screen.WhereY(), 19);
}

TEST(Screen, ControlCharacters) {
  Screen screen;
  screen.Put("abc\bX");
  EXPECT_EQ(Row(screen, 1), "abX");
  screen.Put("\rZ");
  EXPECT_EQ(Row(screen, 1), "ZbX");
  screen.Put("\n");
  EXPECT_EQ(screen.cursor_column(), 2);  // LF keeps the column
  EXPECT_EQ(screen.cursor_row(), 2);
  screen.Put("\a");
  EXPECT_EQ(screen.bells(), 1);
  screen.Put("\r\b");
  EXPECT_EQ(screen.cursor_column(), 1);  // never left of the window
}

TEST(Screen, GotoAndClearWorkInWindowCoordinates) {
  Screen screen;
  screen.Put("banner");
  screen.SetWindow(1, 7, 80, 25);
  screen.GotoXY(5, 2);
  EXPECT_EQ(screen.cursor_column(), 5);
  EXPECT_EQ(screen.cursor_row(), 8);
  screen.GotoXY(81, 1);  // outside: the cursor stays
  screen.GotoXY(1, 20);
  EXPECT_EQ(screen.cursor_row(), 8);
  screen.attribute = 0x1F;
  screen.Put("x");
  screen.ClearWindow();
  EXPECT_EQ(Row(screen, 1), "banner");
  EXPECT_EQ(Row(screen, 8), "");
  EXPECT_EQ(screen.At(5, 8).attr, 0x1F);  // cleared in the current attribute
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
}

// A text written from an attribute: the attribute after it and what is shown.
struct PipeCase {
  std::uint8_t before;
  const char* text;
  std::uint8_t after;
  const char* shown;
};

class PipeTest : public ::testing::Test {
 protected:
  template <std::size_t N>
  void ExpectPipeCases(PipeDialect dialect, const PipeCase (&cases)[N]) {
    for (const PipeCase& c : cases) {
      Console console(keys, nullptr, dialect);
      console.screen().attribute = c.before;
      WritePipe(console, c.text);
      EXPECT_EQ(console.screen().attribute, c.after) << c.text;
      EXPECT_EQ(Row(console.screen(), 1), c.shown) << c.text;
    }
  }

  ScriptedKeyboard keys;
  Console korva{keys, nullptr, PipeDialect::kKorva};
  Console mci{keys, nullptr, PipeDialect::kKorvaMci};
};

TEST_F(PipeTest, KorvaColourCodes) {
  const PipeCase cases[] = {
      {0x07, "|16|09A", 0x09, "A"},  // light blue on black
      {0x07, "|7", 0x07, ""},        // a single digit at the end is a code
      {0x07, "|00x", 0x07, "|00x"},  // zero is no code
      {0x07, "|ABx", 0x07, "|ABx"}, {0x07, "|", 0x07, "|"},
      {0x07, "|24", 0x87, ""},    // background 0 with blink
      {0x87, "|12", 0x8C, ""},    // a foreground code keeps blink
      {0x07, "|40x", 0x07, "x"},  // swallowed without effect
      {0x07, "| 9x", 0x09, "x"},  // a blank and a digit
      {0x07, "|$Fx", 0x0F, "x"},  // "$" and a hex digit
      {0x07, "|-1x", 0x07, "|-1x"}, {0x07, "|17|15", 0x1F, ""},
      {0x07, "", 0x07, ""},
  };
  ExpectPipeCases(PipeDialect::kKorva, cases);
}

TEST_F(PipeTest, KorvaMciColourCodes) {
  const PipeCase cases[] = {
      {0x07, "|00x", 0x00, "x"},                                // black foreground
      {0x87, "|12", 0x0C, ""},                                  // a foreground code clears blink
      {0x07, "|17", 0x17, ""},   {0x8F, "|23", 0xFF, ""},       // background 7, blink kept
      {0x07, "|24x", 0x07, "x"},                                // 24 to 29 swallowed
      {0x07, "|29", 0x07, ""},   {0x07, "|31x", 0x07, "|31x"},  // a 3 is no code
      {0x07, "|7", 0x07, "|7"},  {0x07, "| 9", 0x07, "| 9"},
  };
  ExpectPipeCases(PipeDialect::kKorvaMci, cases);
}

TEST_F(PipeTest, WritePipeAtMovesInsideTheWindowOnly) {
  korva.screen().SetWindow(1, 7, 80, 25);
  WritePipeAt(korva, 10, 3, "|14here");
  EXPECT_EQ(korva.screen().At(10, 9).ch, 'h');
  EXPECT_EQ(korva.screen().At(10, 9).attr, 0x0E);
  WritePipeAt(korva, 90, 1, "x");  // outside: written where the cursor was
  EXPECT_EQ(korva.screen().At(14, 9).ch, 'x');
}

// The sequences come from the terminal's terminfo entry.
TEST(Renderer, DrawsWithTheTerminalsOwnSequences) {
  const TerminalCapabilities xterm = LoadTerminalCapabilities("xterm-256color");
  ASSERT_TRUE(xterm.addressable);
  Screen screen;
  screen.attribute = 0x19;  // light blue on blue
  screen.Put("\xDB");
  screen.attribute = 0x8C;  // blinking light red on black
  screen.Put("A");
  Renderer renderer(xterm);
  std::string frame = renderer.Frame(screen);
  EXPECT_EQ(frame.rfind("\x1b[?25l\x1b(B\x1b[m\x1b[H\x1b[2J", 0), 0u);  // hide, reset, clear
  EXPECT_NE(frame.find("\x1b(B\x1b[m\x1b[94m\x1b[44m\xE2\x96\x88"), std::string::npos);  // U+2588
  EXPECT_NE(frame.find("\x1b[91m\x1b[40m\x1b[5mA"), std::string::npos);
  // The next frame sends only what changed.
  screen.GotoXY(1, 2);
  screen.attribute = 0x02;
  screen.Put("\xB2");
  std::string next = renderer.Frame(screen);
  EXPECT_NE(next.find("\x1b[2;1H\x1b(B\x1b[m\x1b[32m\x1b[40m\xE2\x96\x93"), std::string::npos);
  EXPECT_EQ(next.find('A'), std::string::npos);
}

// A table of terminals: how each shows light red on blue, and whether it
// can show the screens at all.
TEST(Renderer, EachTerminalByItsEntry) {
  struct Case {
    const char* term;
    bool addressable;
    const char* light_red_on_blue;  // the attribute's sequence; empty: no colours
  };
  const Case cases[] = {
      {"xterm-256color", true, "\x1b(B\x1b[m\x1b[91m\x1b[44m"},
      {"linux", true, "\x1b[m\x0f\x1b[1m\x1b[31m\x1b[44m"},  // 8 colours: bright is bold
      {"vt100", true, ""},                                   // no colours; padding dropped
      {"dumb", false, ""},
  };
  for (const Case& c : cases) {
    bool known = false;
    const TerminalCapabilities caps = LoadTerminalCapabilities(c.term, &known);
    EXPECT_TRUE(known) << c.term;
    EXPECT_EQ(caps.addressable, c.addressable) << c.term;
    if (*c.light_red_on_blue != '\0') {
      EXPECT_EQ(AttributeSequence(caps, 0x1C), c.light_red_on_blue) << c.term;
    } else {
      EXPECT_EQ(caps.colours, 0) << c.term;
    }
    if (c.addressable) {
      EXPECT_EQ(caps.MoveTo(3, 2).find("$<"), std::string::npos) << c.term;
      EXPECT_NE(caps.MoveTo(3, 2).find("2;3H"), std::string::npos) << c.term;
    }
  }
  bool known = true;
  EXPECT_FALSE(LoadTerminalCapabilities("no-such-terminal", &known).addressable);
  EXPECT_FALSE(known);
}

TEST(Renderer, WithoutColourTheSameCellsAndNoColourAttributes) {
  const TerminalCapabilities xterm = LoadTerminalCapabilities("xterm-256color");
  Screen screen;
  screen.attribute = 0x19;
  screen.Put("\xDB A");
  std::string frame = Renderer(xterm, false).Frame(screen);
  EXPECT_NE(frame.find("\xE2\x96\x88 A"), std::string::npos);
  EXPECT_EQ(frame.find("[40m"), std::string::npos);
  EXPECT_EQ(frame.find("[44m"), std::string::npos);
}

// Outside a UTF-8 locale the PC characters are drawn as ASCII stand-ins.
TEST(Renderer, OutsideUtf8AsciiStandIns) {
  const TerminalCapabilities xterm = LoadTerminalCapabilities("xterm-256color");
  Screen screen;
  screen.Put("\xDC\xDB\xDF\xB2\xB1\xC4\xB3\xDA\x82\x87\x8D A");
  std::string frame = Renderer(xterm, false, false).Frame(screen);
  EXPECT_NE(frame.find("_#-#:-|+eci A"), std::string::npos) << frame;
  for (unsigned char c : frame) EXPECT_LT(c, 0x80);
  for (int ch = 0; ch < 256; ++ch) {
    const char stand_in = Cp437ToAscii(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(stand_in >= 32 && stand_in < 127) << ch;
  }
}

// A terminal of lines: before each key, the rows above the cursor and the
// prompt; when the screen is cleared, only what was not written yet.
TEST(Screen, LinesWithPromptsWriteEachRowOnce) {
  std::string log;
  Screen screen;
  screen.KeepTranscript(&log);
  screen.Put("banner");
  screen.SetWindow(1, 3, 80, 25);
  screen.Put("Warning.\r\n\r\nProceed? [Yes]: ");
  screen.RecordPrompt();
  EXPECT_EQ(log, "banner\n\nWarning.\n\nProceed? [Yes]: ");
  screen.RecordPrompt();  // a key that did nothing: nothing more
  EXPECT_EQ(log, "banner\n\nWarning.\n\nProceed? [Yes]: ");
  screen.Put("\r\n\r\nPath: C:\\RG");
  screen.RecordPrompt();
  screen.Put("\\");  // typed at the prompt
  screen.RecordPrompt();
  screen.Put("\r\n");
  log.clear();
  screen.GotoXY(1, 1);
  screen.Put("Changed.");  // a row written before that changed is written again
  screen.ClearWindow();
  EXPECT_EQ(log, "Changed.\n\n");  // and the open prompt's line ended
  EXPECT_EQ(screen.RowText(3).substr(0, 2), "  ");
}

TEST(Screen, LinesWithPromptsKeepTheWholeDialogue) {
  std::string log;
  Screen screen;
  screen.KeepTranscript(&log);
  screen.Put("Proceed? [Yes]: ");
  screen.RecordPrompt();
  screen.Put("\r\n\r\nPath: C:\\RG");
  screen.RecordPrompt();
  screen.Put("\\\r\nDone.");
  screen.RecordRest();
  EXPECT_EQ(log, "Proceed? [Yes]: \n\nPath: C:\\RG\\\nDone.\n");
}

// The log of a run whose output is no terminal: what leaves the screen, in
// order, the rows above the window once.
TEST(Screen, TranscriptKeepsWhatLeavesTheScreen) {
  std::string log;
  Screen screen;
  screen.KeepTranscript(&log);
  screen.Put("banner");
  screen.SetWindow(1, 7, 80, 9);  // a window of three rows
  for (int i = 1; i <= 4; ++i) screen.Put("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(log, "banner\n\n\n\n\n\nline 1\nline 2\n");  // two rows scrolled off
  log.clear();
  screen.ClearWindow();
  EXPECT_EQ(log, "line 3\nline 4\n");  // the last, blank row dropped
  log.clear();
  screen.Put("last");
  screen.RecordRest();
  EXPECT_EQ(log, "last\n");
}

TEST(CursorShape, FollowsTheVideoBios) {
  ScriptedKeyboard keys;
  Console console(keys);
  CursorLines& lines = console.screen().cursor;
  SetCursorShape(console, kCursorFullBlock);
  SetCursorShape(console, kCursorHidden);
  EXPECT_FALSE(lines.visible());
  SetCursorShape(console, kCursorVisible);
  EXPECT_TRUE(lines.visible());
  EXPECT_EQ(lines, (CursorLines{0, 7}));  // hidden and shown again: same lines
  SetCursorShape(console, kCursorUnderline);
  EXPECT_EQ(lines, (CursorLines{6, 7}));
  SetCursorShape(console, kCursorHalfBlock);
  EXPECT_EQ(lines, (CursorLines{4, 7}));
}

}  // namespace
}  // namespace korva
