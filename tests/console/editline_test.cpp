/*
 * Feeds the line editor scripted keys and checks three things: the text it returns, what the
 * screen row shows and how often it beeped. The key constants join with plain characters into one
 * script, which a ScriptedKeyboard hands to a Console that EditLine reads from and draws on. A
 * script has to end in Enter or Esc, because running out of keys makes the editor throw
 * InputEnded. RunEdit packs this set-up for the key table and the over-long default; tests that
 * need a completion, other colours, a mask or the keyboard's flush count build their own field.
 */
#include "console/editline.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/keyboard.h"

namespace korva {
namespace {

// Extended keys as the keyboard delivers them.
std::string Ext(std::uint8_t scan) {
  // The explicit length keeps the leading zero byte. Built from "\0" alone the string would be
  // empty, and the scan code would arrive as an ordinary character.
  return std::string("\0", 1) + static_cast<char>(scan);
}
const std::string kLeft = Ext(scan::kLeft), kRight = Ext(scan::kRight), kHome = Ext(scan::kHome),
                  kEndKey = Ext(scan::kEnd), kIns = Ext(scan::kInsert), kDel = Ext(scan::kDelete),
                  kF1 = Ext(scan::kF1);
// A control key is its letter's place in the alphabet: Ctrl-Y is 25 or 0x19, Ctrl-U is 21 or 0x15.
// The constants are std::string because a script such as "X" + kEscKey could not be joined from
// two literals.
const std::string kBs = "\b", kEnterKey = "\r", kEscKey = "\x1b", kClear = "\x19", kCtrlU = "\x15",
                  kTab = "\t";

// The two texts can differ: after Esc the result is the default again while the row still shows
// the edit.
struct Edit {
  std::string result;
  std::string field;  // what the field shows, trailing fill dropped
  int beeps;
};

// The field sits away from the top left corner so that an editor ignoring its column or row would
// fail the table.
Edit RunEdit(const std::string& initial, const std::string& keys, std::uint8_t max_length = 10,
             bool upper_case = true) {
  ScriptedKeyboard keyboard(keys);
  Console console(keyboard);
  EditLineField field;
  field.allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:\\.";
  field.max_length = max_length;
  field.column = 5;
  field.row = 2;
  field.upper_case = upper_case;
  Edit edit;
  edit.result = EditLine(console, initial, field);
  // Columns count from 1 and the string from 0, so dropping 4 characters starts the text at column
  // 5.
  std::string row = console.screen().RowText(2).substr(4);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased. The cases that clear the field and press Esc rely on this to compare with "".
  row.erase(row.find_last_not_of(' ') + 1);
  edit.field = row;
  edit.beeps = console.screen().bells();
  return edit;
}

TEST(EditLine, KeysActAsTheTableSays) {
  struct Case {
    const char* what;
    std::string initial, keys;
    std::string result, field;
    int beeps;
  };
  // The cursor starts behind the default, so in the three-beep case Right fails at once, then Left
  // and Backspace fail after Home. In the overwrite case the field is full with 10 characters:
  // "xyz" replaces "ABC", and the "Q" typed after End has nothing to replace and no room, so it is
  // dropped without a beep.
  const Case cases[] = {
      {"Enter first keeps the default", "C:\\RG\\", kEnterKey, "C:\\RG\\", "C:\\RG\\", 0},
      {"Esc gives the default back; the field keeps the edit", "C:\\RG\\", "X" + kEscKey,
       "C:\\RG\\", "X", 0},
      {"a first letter replaces the default", "C:\\RG\\", "d" + kEnterKey, "D", "D", 0},
      {"End first keeps the default for editing", "C:\\RG", kEndKey + "\\" + kEnterKey, "C:\\RG\\",
       "C:\\RG\\", 0},
      {"Backspace first edits the default", "C:\\RGX", kBs + kEnterKey, "C:\\RG", "C:\\RG", 0},
      {"cursor keys then insert", "C:\\G", kLeft + "r" + kEnterKey, "C:\\RG", "C:\\RG", 0},
      {"Home then insert", "RG", kHome + "c:\\" + kEnterKey, "C:\\RG", "C:\\RG", 0},
      {"not allowed: a space and a slash beep", "AB", kEndKey + " /" + kEnterKey, "AB", "AB", 2},
      {"Left at 0, Right at the end, Backspace at 0 beep", "AB",
       kRight + kHome + kLeft + kBs + kEnterKey, "AB", "AB", 3},
      {"other extended keys beep", "AB", kF1 + kEnterKey, "AB", "AB", 1},
      {"Delete at the end does nothing, silently", "AB", kDel + kEnterKey, "AB", "AB", 0},
      {"Delete under the cursor", "ABC", kHome + kDel + kEnterKey, "BC", "BC", 0},
      {"Backspace in the middle", "ABCD", kLeft + kBs + kEnterKey, "ABD", "ABD", 0},
      {"insert mode ignores keys at the maximum, silently", "", "ABCDEFGHIJKL" + kEnterKey,
       "ABCDEFGHIJ", "ABCDEFGHIJ", 0},
      {"overwrite replaces up to the end of the field", "ABCDEFGHIJ",
       kHome + kIns + "xyz" + kEndKey + "Q" + kEnterKey, "XYZDEFGHIJ", "XYZDEFGHIJ", 0},
      {"overwrite appends below the maximum", "AB", kEndKey + kIns + "CD" + kEnterKey, "ABCD",
       "ABCD", 0},
      {"Ctrl-Y clears; Esc still gives the default", "C:\\RG\\", kClear + kEscKey, "C:\\RG\\", "",
       0},
      {"Ctrl-Y then typing", "OLD", kClear + "new" + kEnterKey, "NEW", "NEW", 0},
      {"Ctrl-U clears as Ctrl-Y does", "C:\\RG\\", kCtrlU + "d:" + kEnterKey, "D:", "D:", 0},
      {"Ctrl-U then Esc gives the default", "C:\\RG\\", kCtrlU + kEscKey, "C:\\RG\\", "", 0},
      {"Tab without a completion beeps", "AB", kTab + kEnterKey, "AB", "AB", 1},
  };
  for (const Case& c : cases) {
    Edit edit = RunEdit(c.initial, c.keys);
    EXPECT_EQ(edit.result, c.result) << c.what;
    EXPECT_EQ(edit.field, c.field) << c.what;
    EXPECT_EQ(edit.beeps, c.beeps) << c.what;
  }
}

// Tab completes the last name before the cursor with what the caller's
// completion offers for the text so far.
TEST(EditLine, TabCompletesTheLastName) {
  // The completion is given the text before the cursor and returns whole names without their path;
  // the editor works out what is still to be added. "RG" and "rgold" agree on two letters if case
  // is ignored, so "C:\R" grows to "C:\RG" and gets no separator.
  const auto directories = [](std::string_view typed) -> std::vector<std::string> {
    const std::string text(typed);
    if (text == "C:\\R" || text == "C:\\r") return {"RG", "rgold"};
    if (text == "C:\\RG") return {"RG", "rgold"};
    if (text == "C:\\RGO" || text == "C:\\rgo") return {"rgold"};
    if (text == "/srv/b") return {"bbs"};
    if (text == "C:\\RG\\M") return {"MENUS", "MSGS"};
    return {};
  };
  struct Case {
    const char* what;
    std::string initial, keys;
    bool upper_case;
    std::string result;
    int beeps;
  };
  // In the last case the cursor stands after "C:\RGO". Adding "LD" to the 11 characters would
  // already make 13, over the maximum of 12, so the text stays as it was.
  const Case cases[] = {
      {"one name: whole, with its separator, in upper case", "C:\\RGO", kTab + kEnterKey, true,
       "C:\\RGOLD\\", 0},
      {"as stored when the field keeps case", "C:\\rgo", kTab + kEnterKey, false, "C:\\rgold\\", 0},
      {"several names: as far as they agree", "C:\\R", kTab + kEnterKey, true, "C:\\RG", 0},
      {"nothing more to add beeps", "C:\\RG", kTab + kEnterKey, true, "C:\\RG", 1},
      {"several differing at once beep", "C:\\RG\\M", kTab + kEnterKey, true, "C:\\RG\\M", 1},
      {"no name beeps", "C:\\X", kTab + kEnterKey, true, "C:\\X", 1},
      {"a host path goes on with /", "/srv/b", kTab + kEnterKey, false, "/srv/bbs/", 0},
      {"at the cursor, the rest kept, no second separator", "C:\\RGO\\D",
       kEndKey + kLeft + kLeft + kTab + kEnterKey, true, "C:\\RGOLD\\D", 0},
      {"Tab first keeps the default, then typing goes on", "C:\\RGO", kTab + "x" + kEnterKey, true,
       "C:\\RGOLD\\X", 0},
      {"no room in the field beeps", "C:\\RGO12345",
       kEndKey + kLeft + kLeft + kLeft + kLeft + kLeft + kTab + kEnterKey, true, "C:\\RGO12345", 1},
  };
  for (const Case& c : cases) {
    ScriptedKeyboard keyboard(c.keys);
    Console console(keyboard);
    EditLineField field;
    field.allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:\\.";
    field.max_length = 12;
    field.upper_case = c.upper_case;
    field.complete = directories;
    EXPECT_EQ(EditLine(console, c.initial, field), c.result) << c.what;
    // This field keeps its default position, which is the first column of row 1, so nothing is cut
    // from the left.
    std::string row = console.screen().RowText(1);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.result) << c.what;  // the field shows what the text is
    EXPECT_EQ(console.screen().bells(), c.beeps) << c.what;
  }
}

TEST(EditLine, DefaultLongerThanTheField) {
  std::string long_default = "C:\\A\\VERY\\LONG\\PATH\\";  // 20 characters, field of 10
  Edit shown = RunEdit(long_default, kEnterKey);
  EXPECT_EQ(shown.result, long_default);
  EXPECT_EQ(shown.field, long_default);  // shown whole
  Edit typed = RunEdit(long_default, kEndKey + "X" + kEnterKey);
  EXPECT_EQ(typed.result, long_default);  // only the first key could type
  // Deleting works above the maximum too: Backspace takes the last backslash and Delete the "C",
  // leaving 18 characters in a field of 10.
  Edit trimmed = RunEdit(long_default, kBs + kHome + kDel + kEnterKey);
  EXPECT_EQ(trimmed.result, ":\\A\\VERY\\LONG\\PATH");
  Edit replaced = RunEdit(long_default, "D" + kEnterKey);
  EXPECT_EQ(replaced.result, "D");
}

TEST(EditLine, UpperCaseConversionAndColours) {
  ScriptedKeyboard keyboard("c:\\tg" + kEnterKey);
  Console console(keyboard);
  EditLineField field;
  field.allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:\\";
  field.max_length = 8;
  field.field_attribute = 0x0B;
  field.initial_attribute = 0x0E;
  field.upper_case = true;
  EXPECT_EQ(EditLine(console, "OLD", field), "C:\\TG");
  EXPECT_EQ(console.screen().RowText(1).substr(0, 8), "C:\\TG   ");
  EXPECT_EQ(console.screen().At(1, 1).attr, 0x0B);
  // "C:\TG" fills 5 of the 8 columns, so column 8 is fill and not text.
  EXPECT_EQ(console.screen().At(8, 1).attr, 0x0B);  // the empty field in the field colour
  EXPECT_EQ(console.screen().attribute, 0x0B);

  // The default is first shown in its own colour, and redrawn in the field's
  // colour by the first key that edits it.
  ScriptedKeyboard keys2(kEndKey + kEnterKey);
  Console console2(keys2);
  EditLine(console2, "OLD", field);
  EXPECT_EQ(console2.screen().At(1, 1).attr, 0x0B);
  ScriptedKeyboard keys3(kEnterKey);
  Console console3(keys3);
  EditLine(console3, "OLD", field);
  EXPECT_EQ(console3.screen().At(1, 1).attr, 0x0E);
}

TEST(EditLine, CursorShapeAndTypeAhead) {
  ScriptedKeyboard keyboard(kIns + "A" + kEnterKey);
  Console console(keyboard);
  EditLineField field;
  field.allowed = "A";
  EditLine(console, "", field);
  // Flushed at the start, after the extended key and at the end.
  EXPECT_EQ(keyboard.flushes(), 3);
  // Ins leaves overwrite mode on when Enter ends the edit; the shape on return must not depend on
  // that.
  EXPECT_EQ(console.screen().cursor, (CursorLines{6, 7}));  // underline and visible on return

  // Keys typed ahead before the call are discarded on a terminal.
  ScriptedKeyboard typed_ahead("ZZZ");
  // Without this setting a flush is only counted and the script survives, which the other tests
  // need because EditLine flushes before its first key.
  typed_ahead.set_flush_discards(true);
  Console console2(typed_ahead);
  EXPECT_THROW(EditLine(console2, "KEEP", field), InputEnded);
}

TEST(EditLine, MaskedModeShowsTheMask) {
  ScriptedKeyboard keyboard("AB" + kEnterKey);
  Console console(keyboard);
  EditLineField field;
  field.allowed = "AB";
  field.masked = true;
  field.mask_char = '#';
  EXPECT_EQ(EditLine(console, "", field), "AB");
  // The blank in the third column shows that there is one mask character for each typed one.
  EXPECT_EQ(console.screen().RowText(1).substr(0, 3), "## ");
}

}  // namespace
}  // namespace korva
