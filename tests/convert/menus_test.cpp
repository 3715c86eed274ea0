/*
 * Tests the conversion of Renegade's text menus into Telegard's binary menu files, first the
 * MenuReader alone and then the whole ConvertMenus stage on a test board. A text menu is 15 header
 * lines followed by 7 lines for each command; the result is a header of 575 bytes followed by 234
 * bytes for each command. The helpers build the lines by position, WriteMenu stores them on the
 * board, and after the stage has run HeaderOf and CommandsOf cut the written file back into
 * records. The board's run also carries the colour scheme and paths the stage reads and the
 * warnings, report and menu cards it leaves, so tests set the former before ConvertMenus and check
 * the latter after it.
 */
#include "convert/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "console/pipe.h"
#include "convert/stages.h"
#include "platform/host/dirsearch.h"
#include "platform/host/error.h"
#include "renegade/menu_reader.h"
#include "support/board.h"

namespace korva {
namespace {

namespace rc = rg::config;
namespace tc = tg::config;

using testing::TestBoard;

// The last line gets its line end too, so a menu built here stops exactly at a line boundary.
// Tests that need a menu cut off in mid-line or with an extra empty line append raw text to the
// result.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The 15 header lines of a menu; the flag letters and colours as given.
std::vector<std::string> HeaderLines(const std::string& flags = "",
                                     const std::string& colour1 = "0",
                                     const std::string& number1 = "0") {
  return {"Main Menu", "",      "",  "MAIN",  "",  "Command: ", "",   "",
          "",          number1, "0", colour1, "0", "0",         flags};
}

std::vector<std::string> CommandLines(const std::string& text1, const std::string& keys,
                                      const std::string& code, const std::string& options = "",
                                      const std::string& letters = "") {
  return {text1, "", keys, "", code, options, letters};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- the text reader ----

TEST(MenuReader, CutsLongLinesAndSkipsTheirRest) {
  // The 30 characters beyond the width have to be thrown away up to the line end; otherwise the
  // next read would return them instead of "second", and every later field would slip by one.
  MenuReader menu(std::string(130, 'a') + "\r\nsecond\r\n", "M.MNU");
  EXPECT_EQ(menu.ReadText(100), std::string(100, 'a'));
  EXPECT_EQ(menu.ReadText(100), "second");
  EXPECT_TRUE(menu.AtEnd());
  EXPECT_EQ(menu.ReadText(10), "");  // past the end: empty lines
  EXPECT_EQ(menu.ReadNumber(), 0);
}

TEST(MenuReader, EndsAtCharacter26) {
  // Text right before character 26 still counts as a line although no line end follows it, while
  // "three" is never reached.
  MenuReader menu("one\r\ntwo\x1a\r\nthree\r\n", "M.MNU");
  EXPECT_EQ(menu.ReadText(40), "one");
  EXPECT_EQ(menu.ReadText(40), "two");
  EXPECT_TRUE(menu.AtEnd());
  EXPECT_EQ(menu.ReadText(40), "");
}

TEST(MenuReader, TakesCrLfAndLoneCrOrLfAsLineEnds) {
  // CR LF has to count as one line end: taken as two, it would give an empty line after "a". The
  // only empty line expected is the one between the two pairs behind "d", and the final "e" needs
  // no line end.
  MenuReader menu("a\r\nb\nc\rd\r\n\r\ne", "M.MNU");
  for (const char* want : {"a", "b", "c", "d", "", "e"}) EXPECT_EQ(menu.ReadText(40), want);
  EXPECT_TRUE(menu.AtEnd());
}

TEST(MenuReader, ReadsNumberLines) {
  MenuReader menu(Lines({"  300", "\t12 and the rest", "4x", "", "   ", "-1", "+7", "99999999999"}),
                  "M.MNU");
  EXPECT_EQ(menu.ReadNumber(), 300);
  EXPECT_EQ(menu.ReadNumber(), 12);
  EXPECT_EQ(menu.ReadNumber(), 4);  // what follows the digits is the rest of the line
  EXPECT_EQ(menu.ReadNumber(), 0);  // an empty line keeps its own place
  EXPECT_EQ(menu.ReadNumber(), 0);
  EXPECT_EQ(menu.ReadNumber(), -1);
  EXPECT_EQ(menu.ReadNumber(), 7);
  // The number does not fit in 32 bits. Only its low byte matters, as the menu records keep one
  // byte of each number; here that is 255.
  EXPECT_EQ(menu.ReadNumber() & 0xff, 99999999999 % 256);  // the low 8 bits stay exact
  EXPECT_TRUE(menu.AtEnd());
}

// An empty or blank line reads as 0, but a line with other text must start with a number after its
// blanks and sign. A lone "-" and a "$" prefix fail as well.
TEST(MenuReader, ALineWithoutANumberIsARuntimeError) {
  for (const char* line : {"abc", "-", "x12", "$1F"}) {
    MenuReader menu(Lines({"title", line}), "MAIN.MNU");
    // Reading the title first puts the bad line second, so the message can be checked for the
    // right line number and not just for the file name.
    menu.ReadText(10);
    try {
      menu.ReadNumber();
      ADD_FAILURE() << line;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), 106) << line;
      EXPECT_NE(e.detail().find("MAIN.MNU line 2"), std::string::npos) << e.detail();
    }
  }
}

// ---- the stage on a board ----

class MenuStage : public ::testing::Test {
 protected:
  void WriteMenu(const std::string& name, const std::string& text) {
    board.WriteFile(std::string(TestBoard::kRenegadeMenus) + name, text);
  }
  std::vector<std::uint8_t> Converted(const std::string& name) {
    return board.ReadFile(std::string(TestBoard::kTelegardMenus) + name);
  }
  TelegardMenuHeader HeaderOf(const std::string& name) {
    TelegardMenuHeader header;
    std::vector<std::uint8_t> bytes = Converted(name);
    // The smaller size keeps the copy inside both buffers. If the file is shorter than a header,
    // the remaining fields keep the values of a new record.
    header.CopyBytes(0, bytes.data(), std::min(bytes.size(), header.size()));
    return header;
  }
  std::vector<TelegardMenuCommand> CommandsOf(const std::string& name) {
    std::vector<std::uint8_t> bytes = Converted(name);
    // A file of 809 bytes gives (809 - 575) / 234 = 1 command. The division drops an incomplete
    // record at the end, so tests that care about the exact length compare the file size as well.
    std::vector<TelegardMenuCommand> commands((bytes.size() - 575) / 234);
    for (std::size_t i = 0; i < commands.size(); ++i) {
      commands[i].CopyBytes(
          0, bytes.data() + TelegardMenuHeader::kSize + i * TelegardMenuCommand::kSize,
          TelegardMenuCommand::kSize);
    }
    return commands;
  }

  TestBoard board;
};

// Writes a length byte and then the characters, and leaves the bytes behind them alone. That lets
// a test put leftover bytes after a short text.
void Put(std::vector<std::uint8_t>& bytes, std::size_t offset, const std::string& text) {
  bytes[offset] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes[offset + 1 + i] = text[i];
}

TEST_F(MenuStage, WritesHeaderAndCommandRecordsByteForByte) {
  // The scheme entries used by this menu get different values, so picking a wrong entry changes
  // the output: "^1" must become "`0E" and "^3" must become "`1F".
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 1, 0x0E);
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 3, 0x1F);
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 4, 0x4C);
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 9, 0x03);
  WriteMenu("MAIN.MNU", Lines({
                            "^1Main %LO",   // translated
                            "%AB#00",       // shrinks: bytes behind the new text stay as read
                            "",             // empty
                            "MAINHELP",     // as read
                            "PROMPT",       //
                            "^3Cmd%TL: ",   // translated
                            "TITLE ^1x",    // not translated
                            "SYSOP",        //
                            "PASSWORD1",    // cut to 8
                            "300",          // low 8 bits: 44
                            "2",            //
                            "1",            // colours 1, 3 and 4
                            "3",            //
                            "4",            //
                            "CNDX5",        // flags 1 + 2 + 8, no five 0
                            "(^9F^1)iles",  // command: translated texts
                            "%FB",          //
                            "F",            //
                            "ACS",          //
                            "OP",           //
                            "10",           // OP option 10 becomes 1
                            "xUH",          // H nearest the end: 2
                        }));
  ConvertMenus(board.run);

  // Starting from zeros makes the comparison cover the gaps too: a byte not set below must be zero
  // in the file.
  std::vector<std::uint8_t> want(575 + 234, 0);
  Put(want, 0, "`0EMain ~UA");
  Put(want, 101, "~TG");
  // "%AB#00" has 6 characters and its translation "~TG" has 3. The new text takes bytes 102 to 104
  // and the length byte becomes 3, while "#00" stays at 105 to 107 because the text is translated
  // in place.
  want[101 + 4] = '#';  // left over from "%AB#00"
  want[101 + 5] = '0';
  want[101 + 6] = '0';
  Put(want, 303, "MAINHELP");
  Put(want, 316, "PROMPT");
  Put(want, 329, "`1FCmd~CT: ");
  Put(want, 450, "TITLE ^1x");
  Put(want, 491, "SYSOP");
  Put(want, 507, "PASSWORD");
  want[516] = 44;
  want[517] = 2;
  want[518] = 0x0E;
  want[519] = 0x1F;
  want[520] = 0x4C;
  // The "X" of "CNDX5" sets no bit. The "5" has a byte of its own, the next one checked, which is
  // 1 when the letter is absent and 0 when it is present.
  want[524] = 1 | 2 | 8;
  want[525] = 0;
  // The command record follows the header directly; the offsets added to c count from the start of
  // that record.
  const std::size_t c = 575;
  Put(want, c + 0, "(`03F`0E)iles");
  Put(want, c + 71, "~FB");
  Put(want, c + 123, "F");
  Put(want, c + 138, "ACS");
  Put(want, c + 179, "OP");
  Put(want, c + 182, "1");
  want[c + 182 + 2] = '0';  // left over from "10"
  want[c + 233] = 2;
  EXPECT_EQ(Converted("MAIN.MNU"), want);
}

TEST_F(MenuStage, HeaderOnlyMenuIs575Bytes) {
  // All 15 header lines are used up and the text ends there, so no command is begun.
  WriteMenu("EMPTY.MNU", Lines(HeaderLines()));
  ConvertMenus(board.run);
  EXPECT_EQ(Converted("EMPTY.MNU").size(), 575u);
}

TEST_F(MenuStage, ATrailingEmptyLineStartsOneMoreCommand) {
  // After the first command one empty line is left, so the reader is not yet at its end and a
  // second command starts. Its other six lines are read past the end as empty, which gives a
  // record equal to a new one. The size is 575 + 2 * 234 = 1043 bytes.
  WriteMenu("MAIN.MNU",
            Lines(Join(HeaderLines(), CommandLines("Goodbye", "G", "HI", "", "H"))) + "\r\n");
  ConvertMenus(board.run);
  std::vector<TelegardMenuCommand> commands = CommandsOf("MAIN.MNU");
  ASSERT_EQ(Converted("MAIN.MNU").size(), 575u + 2 * 234u);
  EXPECT_EQ(commands[0].commandCode(), "HI");
  EXPECT_EQ(commands[0].commandLetterFlag(), 2);
  EXPECT_EQ(commands[1], TelegardMenuCommand());  // every field empty
}

TEST_F(MenuStage, AMenuEndingInsideItsHeaderStillConverts) {
  WriteMenu("SHORT.MNU", "Short Menu\r\nSecond\r\n");
  // A command cut off after its code line, with no line end.
  WriteMenu("NOEOL.MNU", Lines(HeaderLines("T")) + "Last\r\n\r\nL\r\n\r\nG");
  ConvertMenus(board.run);
  ASSERT_EQ(Converted("SHORT.MNU").size(), 575u);
  TelegardMenuHeader header = HeaderOf("SHORT.MNU");
  EXPECT_EQ(header.headerText1(), "Short Menu");
  EXPECT_EQ(header.headerText2(), "Second");
  // The missing lines read as empty text and as 0. A missing flag line therefore has no "5" in it,
  // which sets this byte to 1.
  EXPECT_EQ(header.headerNoFive(), 1);
  std::vector<TelegardMenuCommand> commands = CommandsOf("NOEOL.MNU");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].commandText1(), "Last");
  EXPECT_EQ(commands[0].commandCode(), "G");
  EXPECT_EQ(commands[0].commandOptions(), "");
}

TEST_F(MenuStage, LongHeaderTextKeepsItsWidthAndTheNextLineItsPlace) {
  // Headline 1 is 100 characters wide. The 30 "y" must neither widen it nor be taken for headline
  // 2.
  std::vector<std::string> lines = HeaderLines();
  lines[0] = std::string(100, 'x') + std::string(30, 'y');
  lines[1] = "second";
  WriteMenu("LONG.MNU", Lines(lines));
  ConvertMenus(board.run);
  TelegardMenuHeader header = HeaderOf("LONG.MNU");
  EXPECT_EQ(header.headerText1(), std::string(100, 'x'));
  EXPECT_EQ(header.headerText2(), "second");
  EXPECT_EQ(header.headerText4(), "MAIN");
}

TEST_F(MenuStage, HeaderFlagLetters) {
  struct Case {
    const char* letters;
    std::uint8_t flags;
    std::uint8_t no_five;
  };
  // Each letter stands for one bit, so "CT" gives 1 + 32 = 33 and "TT" still gives 32. Lower case
  // letters are not recognised, and a "5" is found anywhere in the line, as "12345" shows.
  const Case cases[] = {
      {"CT5", 33, 0}, {"ct", 0, 1}, {"12345", 0, 0}, {"", 0, 1}, {"CDFNPT", 63, 1}, {"TT", 32, 1},
  };
  for (const Case& c : cases) {
    // The same menu is written again for each case, so every round also replaces the output of the
    // round before.
    WriteMenu("FLAGS.MNU", Lines(HeaderLines(c.letters)));
    ConvertMenus(board.run);
    TelegardMenuHeader header = HeaderOf("FLAGS.MNU");
    EXPECT_EQ(header.headerFlags(), c.flags) << c.letters;
    EXPECT_EQ(header.headerNoFive(), c.no_five) << c.letters;
  }
}

TEST_F(MenuStage, CommandLetterFlagAndGlobalTitle) {
  // Only the exact upper case text "GTITLE" is turned into "TITLE"; "gtitle" and "GTITLES" stay.
  // For the letter flag the last "U" or "H" in the line decides: "HU" gives 1, "UH" gives 2, and
  // without an upper case one it is 0.
  WriteMenu("MAIN.MNU", Lines(Join(HeaderLines(), {
                                                      "a", "", "GTITLE",  "", "", "", "HU",   //
                                                      "b", "", "gtitle",  "", "", "", "UH",   //
                                                      "c", "", "TITLE",   "", "", "", "xyz",  //
                                                      "d", "", "GTITLES", "", "", "", "hu",   //
                                                  })));
  ConvertMenus(board.run);
  std::vector<TelegardMenuCommand> commands = CommandsOf("MAIN.MNU");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].commandText3(), "TITLE");
  EXPECT_EQ(commands[0].commandLetterFlag(), 1);
  EXPECT_EQ(commands[1].commandText3(), "gtitle");
  EXPECT_EQ(commands[1].commandLetterFlag(), 2);
  EXPECT_EQ(commands[2].commandText3(), "TITLE");
  EXPECT_EQ(commands[2].commandLetterFlag(), 0);
  EXPECT_EQ(commands[3].commandText3(), "GTITLES");
  EXPECT_EQ(commands[3].commandLetterFlag(), 0);
}

TEST_F(MenuStage, ColourNumbersPickSchemeEntries) {
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 2, 31);
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 199, 0x5A);
  std::vector<std::string> lines = HeaderLines("", "2");
  lines[12] = "199";
  lines[13] = "250";  // beyond the scheme: plain light grey
  WriteMenu("COLOUR.MNU", Lines(lines));
  ConvertMenus(board.run);
  TelegardMenuHeader header = HeaderOf("COLOUR.MNU");
  EXPECT_EQ(header.headerColour1(), 31);
  EXPECT_EQ(header.headerColour2(), 0x5A);
  EXPECT_EQ(header.headerColour3(), 7);
}

TEST_F(MenuStage, CommandCodesAndOptionsAreTranslated) {
  // The options text goes through the colour translation as well. Entry 1 of the scheme is left
  // unset here, so "^1" comes out as "`00". In the second command the code "OP" stays and its
  // option 21 becomes empty.
  WriteMenu("FILE.MNU", Lines(Join(Join(HeaderLines(), CommandLines("List", "L", "FS", "^1")),
                                   CommandLines("Stats", "Y", "OP", "21"))));
  ConvertMenus(board.run);
  std::vector<TelegardMenuCommand> commands = CommandsOf("FILE.MNU");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].commandCode(), "FF");
  EXPECT_EQ(commands[0].commandOptions(), "`00");
  EXPECT_EQ(commands[1].commandCode(), "OP");
  EXPECT_EQ(commands[1].commandOptions(), "");
}

// A command Telegard has no counterpart for is converted all the same, and
// is a warning of the run: a code written as two blanks, an "OP" option
// written empty. Codes and options that match no row stay as they are. The
// warning names the command as the sysop finds it in Telegard's menu editor:
// its keys and its description (without colour codes; the short one when
// there is no long one), and says what to do there.
TEST_F(MenuStage, CommandsWithoutATelegardCounterpartAreWarnings) {
  std::vector<std::string> lines = HeaderLines();
  // Of these six commands only the second and the sixth are worth a warning, since their codes
  // become two blanks. "FS" has a counterpart, option "2" matches no row, and the fourth and fifth
  // had an empty option and a blank code from the start, so nothing was lost.
  for (const auto& [code, options] : std::vector<std::pair<std::string, std::string>>{
           {"FS", ""}, {"OG", ""}, {"OP", "2"}, {"OP", ""}, {"  ", ""}, {"*3", "x"}}) {
    lines = Join(lines, CommandLines("Text", "K", code, options));
  }
  lines = Join(lines, CommandLines("|15New user |07letter", "N", "OP", "21"));
  // With no keys and no long description the warning leaves out the key part and quotes the short
  // description instead.
  lines = Join(lines, {"", "Short", "", "", "OG", "", ""});
  WriteMenu("MAIN.MNU", Lines(lines));
  ConvertMenus(board.run);
  // A warning does not drop its command: all eight are written, which keeps the numbers in the
  // warnings equal to the positions in the Telegard menu.
  EXPECT_EQ(CommandsOf("MAIN.MNU").size(), 8u);
  EXPECT_EQ(board.run.report.warnings,
            (std::vector<std::string>{
                "MAIN.MNU: command 2 (key K, \"Text\", OG) has no Telegard counterpart: its code "
                "was left blank; give it a Telegard command in Telegard's menu editor",
                "MAIN.MNU: command 6 (key K, \"Text\", *3) has no Telegard counterpart: its code "
                "was left blank; give it a Telegard command in Telegard's menu editor",
                "MAIN.MNU: command 7 (key N, \"New user letter\", OP 21) has no Telegard "
                "counterpart: its option was left empty; set it in Telegard's menu editor",
                "MAIN.MNU: command 8 (\"Short\", OG) has no Telegard counterpart: its code was "
                "left blank; give it a Telegard command in Telegard's menu editor"}));
}

TEST(MenuPlan, OfNamesThatDifferOnlyInCaseTheFirstIsConverted) {
  // Names are compared without regard to case, and the first spelling found stands for the group.
  // The third spelling is therefore reported against "MAIN.MNU" and not against the twin before
  // it; "msg.mnu" has no twin and keeps its lower case.
  MenuPlan plan = PlanMenus({"FILE.MNU", "MAIN.MNU", "main.mnu", "Main.Mnu", "msg.mnu"});
  EXPECT_EQ(plan.converted, (std::vector<std::string>{"FILE.MNU", "MAIN.MNU", "msg.mnu"}));
  ASSERT_EQ(plan.twins.size(), 2u);
  EXPECT_EQ(plan.twins[0].left, "main.mnu");
  EXPECT_EQ(plan.twins[0].converted, "MAIN.MNU");
  EXPECT_EQ(plan.twins[1].left, "Main.Mnu");
  EXPECT_EQ(plan.twins[1].converted, "MAIN.MNU");
}

// MAIN.MNU and main.mnu would both become Telegard's MAIN.MNU: the one the
// directory search finds first is converted, the other is a warning.
TEST_F(MenuStage, CaseTwinsConvertTheFirstFoundAndWarnOfTheOther) {
  WriteMenu("MAIN.MNU", Lines(HeaderLines()));
  // Written by its host name: the DOS name main.mnu is MAIN.MNU.
  std::ofstream(board.Host(TestBoard::kRenegadeMenus) + "/main.mnu", std::ios::binary)
      << Lines(Join(HeaderLines(), CommandLines("Read", "R", "MR")));
  // The order of a directory search depends on the host's file system, so the test asks for it
  // with the same search pattern and builds its expectations on the answer, not on a fixed winner.
  const std::vector<std::string> found =
      FindFiles(board.run.host, std::string(TestBoard::kRenegadeMenus) + "*.MNU");
  ASSERT_EQ(found.size(), 2u);
  ConvertMenus(board.run);
  std::vector<std::string> written;
  // The host directory is listed directly because a lookup by DOS name cannot tell "main.mnu" from
  // "MAIN.MNU".
  for (const auto& entry :
       std::filesystem::directory_iterator(board.Host(TestBoard::kTelegardMenus))) {
    written.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(written, std::vector<std::string>{found[0]});
  // The two menus differ by one command, so the size shows whose content was converted and not
  // only whose name was used.
  EXPECT_EQ(Converted(found[0]).size(), found[0] == "MAIN.MNU" ? 575u : 575u + 234u);
  EXPECT_EQ(board.run.report.stages.back().lines.front(), "1 menus converted");
  EXPECT_EQ(board.run.report.warnings,
            std::vector<std::string>{found[1] +
                                     ": not converted, its name differs only in case "
                                     "from " +
                                     found[0] + ", converted into the same Telegard menu"});
}

TEST_F(MenuStage, EveryMenuIsConvertedAndTheScreenShowsTheLast) {
  WriteMenu("MAIN.MNU", Lines(HeaderLines()));
  WriteMenu("msg.mnu", Lines(Join(HeaderLines(), CommandLines("Read", "R", "MR"))));
  WriteMenu("NOTES.TXT", "not a menu");
  // The existing file is longer than the new one. Overwriting it without cutting it would leave
  // 2000 bytes, so the size check below proves that it is replaced.
  board.WriteFile(std::string(TestBoard::kTelegardMenus) + "MAIN.MNU", std::string(2000, 'z'));
  ConvertMenus(board.run);
  EXPECT_EQ(Converted("MAIN.MNU").size(), 575u);  // replaced
  EXPECT_EQ(Converted("msg.mnu").size(), 575u + 234u);
  EXPECT_FALSE(board.Exists(std::string(TestBoard::kTelegardMenus) + "NOTES.TXT"));
  EXPECT_EQ(board.WindowRow(1), "Processing: Converting menu files (*.MNU)");
  EXPECT_EQ(board.WindowRow(2), "");
  // The name is padded to 12 characters, the length of a full 8.3 name: 7 for "msg.mnu" and 5
  // blanks. The padding also wipes the longer name shown before it.
  EXPECT_EQ(board.WindowRow(3), "Menu [msg.mnu     ]");
  const Screen& screen = board.console.screen();
  // At takes screen coordinates while WindowRow counts from the top of the window, so window row 3
  // is screen row top + 2. The brackets stand in columns 6 and 19 with the 12 name columns between
  // them.
  const int top = screen.window_top();
  EXPECT_EQ(screen.At(1, top).attr, 3);
  EXPECT_EQ(screen.At(13, top).attr, 11);
  EXPECT_EQ(screen.At(1, top + 2).attr, 7);
  EXPECT_EQ(screen.At(6, top + 2).attr, 8);
  EXPECT_EQ(screen.At(7, top + 2).attr, 15);
  EXPECT_EQ(screen.At(19, top + 2).attr, 8);
}

TEST_F(MenuStage, MenuNameFillsTheBrackets) {
  WriteMenu("MAIN.MNU", Lines(HeaderLines()));
  ConvertMenus(board.run);
  EXPECT_EQ(board.WindowRow(3), "Menu [MAIN.MNU    ]");
}

TEST_F(MenuStage, NoMenusLeavesTheTwoLines) {
  // A menu directory that does not exist yields no files, and the stage must get through that
  // without an error.
  board.run.renegade_config.SetText(rc::kMenuPath.offset, rc::kMenuPath.capacity(),
                                    "C:\\RG\\NOWHERE\\");
  // Text on row 5 proves that the stage clears the window before it writes its own lines.
  WritePipeAt(board.console, 1, 5, "|07left over from the stage before");
  ConvertMenus(board.run);
  EXPECT_EQ(board.WindowRow(1), "Processing: Converting menu files (*.MNU)");
  EXPECT_EQ(board.WindowRow(3), "Menu [            ]");
  EXPECT_EQ(board.WindowRow(4), "");
  EXPECT_EQ(board.WindowRow(5), "");
}

TEST_F(MenuStage, ABadNumberStopsTheRunWithTheMenuWrittenAsFarAsItGot) {
  WriteMenu("A.MNU", Lines(HeaderLines()));
  WriteMenu("B.MNU", Lines(Join(HeaderLines(), CommandLines("ok", "O", "G"))));
  std::vector<std::string> header = HeaderLines();
  // Index 10 is the second number line of the header. The error comes before the header is
  // complete, so C.MNU has been created but holds no bytes, while the menus converted before it
  // stay whole.
  header[10] = "ten";
  WriteMenu("C.MNU", Lines(header));
  try {
    ConvertMenus(board.run);
    FAIL() << "no run-time error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), 106);
  }
  EXPECT_EQ(Converted("A.MNU").size(), 575u);
  EXPECT_EQ(Converted("B.MNU").size(), 575u + 234u);
  EXPECT_TRUE(Converted("C.MNU").empty());  // created, stopped before its header was whole
  EXPECT_EQ(board.WindowRow(3), "Menu [C.MNU       ]");
}

TEST_F(MenuStage, AMissingTelegardMenuDirectoryIsARuntimeError) {
  WriteMenu("MAIN.MNU", Lines(HeaderLines()));
  // The configuration is changed in a copy and then set as a whole. Only the target path is wrong:
  // the Renegade menu above exists, so there is something to write and creating it is what fails.
  TelegardConfig telegard = board.run.telegard.config();
  telegard.SetText(tc::kMenuPath.offset, tc::kMenuPath.capacity(), "C:\\TG\\NOMENUS\\");
  board.run.telegard.SetTelegardConfig(telegard);
  try {
    ConvertMenus(board.run);
    FAIL() << "no run-time error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), 3);
  }
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// The menu card keeps each translated text as read (cut to its field) and as
// written: a colour code that the field's width cuts in two is what the card
// shows and warns about.
TEST_F(MenuStage, KeepsEachTranslatedTextForTheMenuCard) {
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 1, 0x0E);
  // The source text is cut to 100 characters, which keeps "^1" and drops "y". Translated, 98 + 3
  // makes 101 characters, so the field's width cuts the last one and "`0" remains of "`0E".
  const std::string long_title = std::string(98, 'x') + "^1y";  // ^1 ends at the 100th byte
  WriteMenu(
      "MAIN.MNU",
      Lines(Join({long_title, "", "", "", "", "^1Cmd: ", "", "", "", "0", "0", "0", "0", "0", ""},
                 CommandLines("(^1F)iles", "F", "FS"))));
  ConvertMenus(board.run);
  ASSERT_EQ(board.run.preview.menus.size(), 1u);
  const MenuCard& card = board.run.preview.menus[0];
  EXPECT_EQ(card.name, "MAIN.MNU");
  struct Want {
    std::string label, renegade, telegard;
  };
  // The list is complete and in order: three titles, the prompt and two descriptions for each
  // command. Header lines that are not translated get no entry, and empty texts are kept, so the
  // size check below catches an extra or a missing one.
  const std::vector<Want> want = {
      {"title 1", std::string(98, 'x') + "^1", std::string(98, 'x') + "`0"},
      {"title 2", "", ""},
      {"title 3", "", ""},
      {"prompt", "^1Cmd: ", "`0ECmd: "},
      {"command 1, key F: long description", "(^1F)iles", "(`0EF)iles"},
      {"command 1, key F: short description", "", ""},
  };
  ASSERT_EQ(card.texts.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(card.texts[i].label, want[i].label);
    EXPECT_EQ(card.texts[i].renegade, want[i].renegade) << want[i].label;
    EXPECT_EQ(card.texts[i].telegard, want[i].telegard) << want[i].label;
  }
}

}  // namespace
}  // namespace korva
