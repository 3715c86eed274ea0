#include "console/renderer.h"

#include "console/cp437.h"

namespace korva {

namespace {

// PC colour number (0 to 7) to ANSI colour number.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string MoveTo(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// DECSCUSR: underline for the lower scan lines, block for the rest.
std::string CursorStyle(const CursorLines& lines) {
  int start = lines.start & 0x1f;
  if (start >= 5) return "\x1b[4 q";  // underline
  if (start >= 3) return "\x1b[1 q";  // half block: the blinking block
  return "\x1b[2 q";                  // full block
}

}  // namespace

std::string AttributeSequence(std::uint8_t attribute) {
  int foreground = attribute & 0x0f;
  int background = (attribute >> 4) & 0x07;
  bool blink = (attribute & 0x80) != 0;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(foreground >= 8 ? 90 + kAnsiColour[foreground - 8]
                                        : 30 + kAnsiColour[foreground]);
  sgr += ';';
  sgr += std::to_string(40 + kAnsiColour[background]);
  if (blink) sgr += ";5";
  return sgr + "m";
}

std::string Renderer::Frame(const Screen& screen) {
  std::string out;
  if (!drawn_) out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
  int attribute = -1;
  int at_column = -1, at_row = -1;  // where the terminal's cursor is after our writes
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      Cell& shown = shown_[(row - 1) * Screen::kColumns + (column - 1)];
      if (drawn_ && shown == cell) continue;
      if (at_row != row || at_column != column) out += MoveTo(column, row);
      if (colour_ && cell.attr != attribute) {
        attribute = cell.attr;
        out += AttributeSequence(cell.attr);
      }
      out += Cp437ToUtf8(cell.ch);
      shown = cell;
      at_row = row;
      at_column = column + 1;
      if (at_column > Screen::kColumns) at_row = -1;  // pending wrap: place it anew
    }
  }
  out += MoveTo(screen.cursor_column(), screen.cursor_row());
  if (!drawn_ || screen.cursor != shown_cursor_) {
    out += screen.cursor.visible() ? CursorStyle(screen.cursor) + "\x1b[?25h" : "\x1b[?25l";
    shown_cursor_ = screen.cursor;
  }
  if (attribute >= 0) out += "\x1b[0m";
  drawn_ = true;
  return out;
}

}  // namespace korva
