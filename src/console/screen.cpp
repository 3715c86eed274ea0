/*
 * Keeps the cells, the output window and the cursor, and turns written bytes into changes of them.
 * Positions are held as absolute, 1-based coordinates; callers give the cursor's relative to the
 * window. When a transcript is set, rows are copied to it just before scrolling or clearing
 * destroys them, and recorded_ remembers what of each row it has had, so that a prompt logged
 * early is not logged twice.
 */
#include "console/screen.h"

#include <algorithm>

namespace korva {

std::string Screen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    text += static_cast<char>(At(column, row).ch);
  }
  return text;
}

void Screen::SetWindow(int left, int top, int right, int bottom) {
  // Bad bounds change nothing, which keeps the window inside the cell array for the loops that
  // index by it.
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  x_ = left_;
  y_ = top_;
  ++version_;
}

void Screen::GotoXY(int column, int row) {
  // In a window whose left edge is 11, column 5 is absolute column 15.
  int x = left_ + column - 1;
  int y = top_ + row - 1;
  if (column < 1 || row < 1 || x > right_ || y > bottom_) return;
  x_ = x;
  y_ = y;
  ++version_;
}

namespace {
std::string TrimRight(std::string text) {
  // For a blank row npos + 1 is 0, and the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
}  // namespace

void Screen::RecordAbove() {
  for (int row = recorded_above_ + 1; row < top_; ++row) {
    *transcript_ += TrimRight(RowText(row)) + "\n";
  }
  // The mark only grows, so a row above the window is written by this once.
  recorded_above_ = std::max(recorded_above_, top_ - 1);
}

void Screen::RecordRow(int row, bool stays) {
  const std::string text = TrimRight(RowText(row));
  Recorded& before = recorded_[static_cast<std::size_t>(row - 1)];
  if (before.any && before.open) {
    // A prompt: what follows it on the row, or the row anew when it changed.
    const std::string prompt = TrimRight(before.text);
    // "Name: " recorded as a prompt and now "Name: Bob" adds "Bob" and the line end. The
    // comparison drops trailing blanks because an unanswered row has lost them; the min below then
    // keeps substr within the shorter text.
    if (text.compare(0, prompt.size(), prompt) == 0) {
      *transcript_ += text.substr(std::min(before.text.size(), text.size())) + "\n";
    } else {
      *transcript_ += "\n" + text + "\n";
    }
  } else if (!before.any || text != before.text) {
    *transcript_ += text + "\n";  // new, or changed since it was recorded
  }
  // A row that leaves is forgotten, so whatever is written there next counts as new.
  before = stays ? Recorded{true, false, text} : Recorded{};
}

void Screen::Record(int first, int last) {
  if (transcript_ == nullptr) return;
  RecordAbove();
  for (int row = first; row <= last; ++row) RecordRow(row);
  // A row recorded before (a prompt's) that is blank now still ends its line.
  for (int row = std::max(first, last + 1); row <= bottom_; ++row) {
    Recorded& before = recorded_[static_cast<std::size_t>(row - 1)];
    if (before.open) *transcript_ += "\n";
    before = {};
  }
}

void Screen::RecordPrompt() {
  if (transcript_ == nullptr) return;
  RecordAbove();
  for (int row = top_; row < y_; ++row) RecordRow(row, true);
  const std::string row_text = RowText(y_);
  // Up to the cursor at least, so the blank after "Name:" is kept: with the cursor in column 7
  // that is 6 characters, not 5.
  const std::size_t keep = std::max(static_cast<std::size_t>(x_ - 1), TrimRight(row_text).size());
  const std::string prompt = row_text.substr(0, keep);
  Recorded& before = recorded_[static_cast<std::size_t>(y_ - 1)];
  if (before.any && before.open) {
    if (prompt.compare(0, before.text.size(), before.text) == 0) {
      *transcript_ += prompt.substr(before.text.size());
    } else {
      *transcript_ += "\n" + prompt;
    }
  } else if (before.any && TrimRight(prompt) == before.text) {
    return;  // the row stands as it was recorded
  } else {
    *transcript_ += prompt;
  }
  before = Recorded{true, true, prompt};
}

int Screen::LastUsedRow() const {
  for (int row = bottom_; row >= top_; --row) {
    std::string text = RowText(row);
    if (text.find_first_not_of(' ') != std::string::npos) return row;
  }
  // One above the window when it is blank, so that Record's loop over the rows does not run.
  return top_ - 1;
}

void Screen::ScrollUp() {
  if (transcript_ != nullptr) {
    // Must come before the loop, which overwrites the top row.
    RecordAbove();
    RecordRow(top_);
  }
  for (int row = top_; row < bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) {
      cells_[Index(column, row)] = cells_[Index(column, row + 1)];
    }
    recorded_[static_cast<std::size_t>(row - 1)] =
        std::move(recorded_[static_cast<std::size_t>(row)]);
  }
  // Moving a record out leaves its flags set, so the new bottom row needs its own reset.
  recorded_[static_cast<std::size_t>(bottom_ - 1)] = {};
  for (int column = left_; column <= right_; ++column) {
    cells_[Index(column, bottom_)] = Cell{' ', attribute};
  }
}

void Screen::NewLine() {
  if (y_ < bottom_) {
    // The column stays: a line feed alone does not return to the left edge.
    ++y_;
  } else {
    ScrollUp();
  }
}

void Screen::Put(std::uint8_t ch) {
  ++version_;
  switch (ch) {
    case '\r':
      x_ = left_;
      return;
    case '\n':
      NewLine();
      return;
    case '\b':
      if (x_ > left_) --x_;
      return;
    case '\a':
      ++bells_;
      return;
    default:
      break;
  }
  cells_[Index(x_, y_)] = Cell{ch, attribute};
  // The wrap comes with the character in the last column, not the next one, so filling the
  // window's bottom right cell scrolls at once.
  if (x_ < right_) {
    ++x_;
  } else {
    x_ = left_;
    NewLine();
  }
}

void Screen::ClearWindow() {
  // Recorded while the cells still hold the text.
  Record(top_, LastUsedRow());
  for (int row = top_; row <= bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) {
      cells_[Index(column, row)] = Cell{' ', attribute};
    }
  }
  x_ = left_;
  y_ = top_;
  ++version_;
}

void Screen::ClearAll() {
  left_ = 1;
  top_ = 1;
  right_ = kColumns;
  bottom_ = kRows;
  ClearWindow();
}

}  // namespace korva
