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
  int x = left_ + column - 1;
  int y = top_ + row - 1;
  if (column < 1 || row < 1 || x > right_ || y > bottom_) return;
  x_ = x;
  y_ = y;
  ++version_;
}

void Screen::Record(int first, int last) {
  if (transcript_ == nullptr) return;
  auto line = [&](int row) {
    std::string text = RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    *transcript_ += text + "\n";
  };
  for (int row = recorded_above_ + 1; row < top_; ++row) line(row);
  recorded_above_ = std::max(recorded_above_, top_ - 1);
  for (int row = first; row <= last; ++row) line(row);
}

int Screen::LastUsedRow() const {
  for (int row = bottom_; row >= top_; --row) {
    std::string text = RowText(row);
    if (text.find_first_not_of(' ') != std::string::npos) return row;
  }
  return top_ - 1;
}

void Screen::ScrollUp() {
  Record(top_, top_);
  for (int row = top_; row < bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) {
      cells_[Index(column, row)] = cells_[Index(column, row + 1)];
    }
  }
  for (int column = left_; column <= right_; ++column) {
    cells_[Index(column, bottom_)] = Cell{' ', attribute};
  }
}

void Screen::NewLine() {
  if (y_ < bottom_) {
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
  if (x_ < right_) {
    ++x_;
  } else {
    x_ = left_;
    NewLine();
  }
}

void Screen::ClearWindow() {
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
