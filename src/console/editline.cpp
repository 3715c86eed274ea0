/*
 * Edits one line in place on the screen model: a loop reads a key, changes the text and redraws
 * the cells affected, until Enter or Esc ends it. The text and the cursor's offset in it are the
 * state the key handlers share; the screen is drawn from them and not read back. A default stands
 * as if selected: a first typed character replaces it whole, while a cursor key, Backspace or Tab
 * turns it into text to edit.
 */
#include "console/editline.h"

#include "platform/host/text.h"
#include "platform/terminal/keyboard.h"

namespace korva {

namespace {

constexpr char kTab = 9, kCtrlU = 21;

class Editor {
 public:
  // The default is copied, so that Esc can give it back after any edits. The field is held by
  // reference and must outlive the editor.
  Editor(Console& console, std::string_view initial, const EditLineField& field)
      : console_(console), screen_(console.screen()), field_(field), initial_(initial) {}

  std::string Run();

 private:
  void Goto(std::size_t offset) {
    screen_.GotoXY(field_.column + static_cast<int>(offset), field_.row);
  }
  void Show(char c) {
    // Only the picture is masked; text_ keeps the real characters.
    screen_.Put(static_cast<std::uint8_t>(field_.masked ? field_.mask_char : c));
  }
  void ShowFrom(std::size_t from) {
    for (std::size_t i = from; i < text_.size(); ++i) Show(text_[i]);
  }
  void Fill(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      screen_.Put(static_cast<std::uint8_t>(field_.fill_char));
  }
  void ClearField() {
    Goto(0);
    Fill(field_.max_length);
    Goto(0);
  }
  // The first key that edits rather than replaces: the default is drawn again
  // in the field's colour and becomes the text being edited.
  void EndFirstKey() {
    if (!first_key_) return;
    first_key_ = false;
    Goto(0);
    ShowFrom(0);
  }
  void ExtendedKey(std::uint8_t scan);
  void Backspace();
  void Complete();
  void Type(char c);

  Console& console_;
  Screen& screen_;
  const EditLineField& field_;
  std::string initial_;
  std::string text_;
  std::size_t offset_ = 0;
  bool insert_ = true;
  bool first_key_ = true;
};

std::string Editor::Run() {
  SetCursorShape(console_, kCursorUnderline);
  SetCursorShape(console_, kCursorVisible);
  // Put colours each cell from the screen's attribute, so it is switched for the default alone and
  // then set back for what is typed.
  screen_.attribute = field_.field_attribute;
  ClearField();
  console_.FlushKeyboard();
  screen_.attribute = field_.initial_attribute;
  text_ = initial_;
  ShowFrom(0);
  offset_ = text_.size();
  screen_.attribute = field_.field_attribute;

  for (;;) {
    Goto(offset_);
    char key = console_.ReadKey();
    // Raised before the check, so in upper-case mode `allowed` must hold the capitals.
    if (field_.upper_case) key = UpperChar(key);
    bool accepted = field_.allowed.find(key) != std::string_view::npos || key == '\0' ||
                    key == kBackspace || key == kEnter || key == kCtrlY || key == kEsc ||
                    key == kCtrlU || (key == kTab && field_.complete);
    // A refused key leaves first_key_ as it was, so the default can still be replaced by the next
    // good one.
    if (!accepted) {
      console_.Beep();
      continue;
    }
    switch (key) {
      case '\0':
        EndFirstKey();
        // A zero byte announces an extended key. Its scan code is read here, past UpperChar and
        // the check above.
        ExtendedKey(static_cast<std::uint8_t>(console_.ReadKey()));
        console_.FlushKeyboard();
        break;
      case kBackspace:
        Backspace();
        break;
      case kEnter:
        break;
      case kEsc:
        text_ = initial_;
        break;
      case kTab:
        Complete();
        break;
      case kCtrlY:
      case kCtrlU:  // as a shell clears its line
        text_.clear();
        ClearField();
        offset_ = 0;
        first_key_ = false;
        break;
      default:
        Type(key);
        break;
    }
    if (key == kEnter || key == kEsc) break;
  }
  console_.FlushKeyboard();
  SetCursorShape(console_, kCursorUnderline);
  SetCursorShape(console_, kCursorVisible);
  console_.Present();
  return text_;
}

void Editor::ExtendedKey(std::uint8_t scan) {
  switch (scan) {
    case scan::kRight:
      if (offset_ < text_.size()) {
        ++offset_;
      } else {
        console_.Beep();
      }
      break;
    case scan::kLeft:
      if (offset_ >= 1) {
        --offset_;
      } else {
        console_.Beep();
      }
      break;
    case scan::kHome:
      offset_ = 0;
      break;
    case scan::kEnd:
      offset_ = text_.size();
      break;
    case scan::kInsert:
      insert_ = !insert_;
      SetCursorShape(console_, insert_ ? kCursorUnderline : kCursorFullBlock);
      break;
    case scan::kDelete:
      if (offset_ < text_.size()) {
        text_.erase(offset_, 1);
        Goto(offset_);
        ShowFrom(offset_);
        // The text is one shorter, so its old last cell must be blanked: "ABCD" with B deleted
        // draws "CD" over "BCD" and leaves one cell to fill.
        Fill(1);
      }
      break;
    default:
      console_.Beep();
      break;
  }
}

void Editor::Backspace() {
  if (offset_ < 1) {
    console_.Beep();
    return;
  }
  EndFirstKey();
  text_.erase(offset_ - 1, 1);
  --offset_;
  Goto(offset_);
  Fill(1);
  Goto(offset_);
  ShowFrom(offset_);
  // Drawing stopped at the end of the text, so this fills the rest of the field: 4 characters left
  // of 10 give 6 cells. The test keeps the unsigned subtraction from wrapping when the default was
  // longer than the field.
  if (text_.size() < field_.max_length) Fill(field_.max_length - text_.size());
}

// The last name before the cursor (after the last \, / or :) goes on
// as far as every name the completion offers agrees; a single one gets its
// separator too. Nothing to add, or no room in the field, is the tone.
void Editor::Complete() {
  EndFirstKey();
  const std::string before = text_.substr(0, offset_);
  const std::size_t start = before.find_last_of("\\/:") + 1;  // npos + 1 is 0
  const std::vector<std::string> names = field_.complete(before);
  std::string added;
  if (!names.empty()) {
    added = names.front();
    // Cuts the first name down to what all names share, case ignored: DOWN1 and DOWN2 leave DOWN.
    // After "C:\DO" (start 3, 2 characters typed) that replaces DO; with DOS and DOCS only DO is
    // left, which adds nothing.
    for (const std::string& name : names) {
      std::size_t same = 0;
      while (same < added.size() && same < name.size() &&
             UpperChar(added[same]) == UpperChar(name[same])) {
        ++same;
      }
      added.resize(same);
    }
    // A separator already under the cursor is not doubled.
    const bool separator_follows =
        offset_ < text_.size() && (text_[offset_] == '\\' || text_[offset_] == '/');
    if (names.size() == 1 && !separator_follows) {
      // The separator the text uses: "/" in a host path written with it.
      added = AddBackslash(before.substr(0, start) + added).substr(start);
    }
    if (field_.upper_case) added = UpperCase(added);
  }
  const std::size_t typed = offset_ - start;
  // With no names `added` is empty and fails the first test. Past it the text can only grow, so
  // the redraw below has no old cells to blank.
  if (added.size() <= typed || text_.size() - typed + added.size() > field_.max_length) {
    console_.Beep();
    return;
  }
  text_.replace(start, typed, added);
  Goto(start);
  ShowFrom(start);
  offset_ = start + added.size();
}

void Editor::Type(char c) {
  std::size_t max = field_.max_length;
  // A first key always has room, since the default goes. In a full field insert mode drops the key
  // without a tone, while overwrite mode still takes it, provided the cursor is on a character and
  // not past the last.
  bool taken = first_key_ || text_.size() < max || (text_.size() == max && !insert_);
  if (!taken) return;
  if (first_key_) {
    text_.clear();
    ClearField();
    offset_ = 0;
    first_key_ = false;
  }
  if (insert_) {
    text_.insert(offset_, 1, c);
    Goto(offset_);
    ShowFrom(offset_);
    // Drawing the shifted tail left the screen's cursor at the end of the text; the loop in Run
    // puts it back at this offset.
    ++offset_;
  } else if (text_.size() < max) {
    if (offset_ == text_.size()) {
      text_ += c;
    } else {
      text_[offset_] = c;
    }
    Goto(offset_);
    Show(c);
    ++offset_;
  } else if (offset_ < max) {
    text_[offset_] = c;
    Goto(offset_);
    Show(c);
    ++offset_;
  }
}

}  // namespace

std::string EditLine(Console& console, std::string_view initial, const EditLineField& field) {
  return CapText(Editor(console, initial, field).Run());
}

}  // namespace korva
