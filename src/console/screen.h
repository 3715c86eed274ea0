// The 80 x 25 text screen: the one record of what is shown. Characters are
// bytes of the PC character set, each with a PC text attribute; the cursor,
// the output window, scrolling and wrapping behave as on the PC console.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korva {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// The cursor as the video BIOS describes it: start and end scan lines; bit 5
// of the start line hides it.
struct CursorLines {
  std::uint8_t start = 6, end = 7;
  bool visible() const { return (start & 0x20) == 0; }
  bool operator==(const CursorLines&) const = default;
};

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  Screen() { ClearAll(); }

  // Cells by absolute position, 1-based.
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  // The characters of an absolute row, as PC character bytes.
  std::string RowText(int row) const;

  // The attribute of characters written next (bits 0-3 foreground, 4-6
  // background, 7 blink).
  std::uint8_t attribute = 7;
  CursorLines cursor;

  // The output window, absolute and 1-based, inclusive.
  void SetWindow(int left, int top, int right, int bottom);
  int window_left() const { return left_; }
  int window_top() const { return top_; }
  int window_right() const { return right_; }
  int window_bottom() const { return bottom_; }

  // The cursor relative to the window (1-based), and absolute.
  int WhereX() const { return x_ - left_ + 1; }
  int WhereY() const { return y_ - top_ + 1; }
  int cursor_column() const { return x_; }
  int cursor_row() const { return y_; }
  // Moves within the window; a position outside it leaves the cursor where it is.
  void GotoXY(int column, int row);

  // Writes one character at the cursor: CR, LF, backspace and bell act; all
  // else is shown, wrapping at the window's right edge and scrolling at its bottom.
  void Put(std::uint8_t ch);
  void Put(std::string_view text) {
    for (char c : text) Put(static_cast<std::uint8_t>(c));
  }
  // Blanks the window in the current attribute; cursor to its top left.
  void ClearWindow();
  // Blanks the whole screen and resets the window to all of it.
  void ClearAll();

  // How often the bell has been rung (a bell character or a tone).
  int bells() const { return bells_; }
  void Ring() { ++bells_; }
  // Grows with every change, for the renderer to know when to draw.
  std::uint64_t version() const { return version_; }

  // A plain-text record of what leaves the screen, for the log of a run whose
  // output is no terminal: each row scrolled off the top of the window, and
  // the window's rows (the last blank ones dropped) when it is cleared; the
  // rows above the window go with the first of these. PC character bytes,
  // one line a row, trailing blanks dropped. Null: no record is kept.
  void KeepTranscript(std::string* out) { transcript_ = out; }
  // Appends what is on the screen now and not yet recorded (at the end).
  void RecordRest() { Record(top_, LastUsedRow()); }
  // For a terminal that shows only lines (one that cannot move its cursor):
  // before a key is awaited, records the rows above the cursor and the
  // cursor's row up to the cursor (the prompt), with no line end. Such a row
  // is recorded again when it leaves the screen only as far as it has
  // changed: the rest of a prompt's row (the answer), or the whole row anew.
  void RecordPrompt();

 private:
  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }
  void NewLine();
  void ScrollUp();
  // Records rows first to last of the window (and the rows above it once).
  void Record(int first, int last);
  void RecordAbove();
  // Records a row as it leaves the screen (or, with `stays`, as it stands).
  void RecordRow(int row, bool stays = false);
  int LastUsedRow() const;
  // What of a row the transcript has had already, for RecordPrompt.
  struct Recorded {
    bool any = false;   // the row is in the transcript
    bool open = false;  // as a prompt, with no line end after it
    std::string text;
  };

  std::array<Cell, std::size_t{kColumns} * kRows> cells_{};
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_ = kRows;
  int x_ = 1, y_ = 1;
  int bells_ = 0;
  std::uint64_t version_ = 0;
  std::string* transcript_ = nullptr;
  int recorded_above_ = 0;  // rows 1 to this one, above the window, are in the transcript
  std::array<Recorded, kRows> recorded_{};
};

}  // namespace korva
