#include "console/renderer.h"

#include "console/cp437.h"

namespace korva {

namespace {

// PC colour number (0 to 7) to the terminal's (ANSI) colour number.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The cursor's shape by its scan lines: underline for the lower ones, the
// blinking block for a half block, the steady block for the rest.
const std::string& CursorStyle(const TerminalCapabilities& terminal, const CursorLines& lines) {
  int start = lines.start & 0x1f;
  if (start >= 5) return terminal.cursor_shape[4];
  if (start >= 3) return terminal.cursor_shape[1];
  return terminal.cursor_shape[2];
}

}  // namespace

std::string AttributeSequence(const TerminalCapabilities& terminal, std::uint8_t attribute) {
  int foreground = attribute & 0x0f;
  int background = (attribute >> 4) & 0x07;
  bool blink = (attribute & 0x80) != 0;
  std::string sgr = terminal.normal;
  if (terminal.colours >= 16) {
    sgr += terminal.foreground[static_cast<std::size_t>(
        foreground >= 8 ? 8 + kAnsiColour[foreground - 8] : kAnsiColour[foreground])];
  } else {
    if (foreground >= 8) sgr += terminal.bold;
    sgr += terminal.foreground[static_cast<std::size_t>(kAnsiColour[foreground & 7])];
  }
  sgr += terminal.background[static_cast<std::size_t>(kAnsiColour[background])];
  if (blink) sgr += terminal.blink;
  return sgr;
}

std::string Renderer::Frame(const Screen& screen) {
  std::string out;
  if (!drawn_) out += terminal_.hide_cursor + terminal_.normal + terminal_.clear;
  int attribute = -1;
  int at_column = -1, at_row = -1;  // where the terminal's cursor is after our writes
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      Cell& shown = shown_[(row - 1) * Screen::kColumns + (column - 1)];
      if (drawn_ && shown == cell) continue;
      if (at_row != row || at_column != column) out += terminal_.MoveTo(column, row);
      if (colour_ && cell.attr != attribute) {
        attribute = cell.attr;
        out += AttributeSequence(terminal_, cell.attr);
      }
      out += Cp437Glyph(cell.ch, utf8_);
      shown = cell;
      at_row = row;
      at_column = column + 1;
      if (at_column > Screen::kColumns) at_row = -1;  // pending wrap: place it anew
    }
  }
  out += terminal_.MoveTo(screen.cursor_column(), screen.cursor_row());
  if (!drawn_ || screen.cursor != shown_cursor_) {
    out += screen.cursor.visible() ? CursorStyle(terminal_, screen.cursor) + terminal_.show_cursor
                                   : terminal_.hide_cursor;
    shown_cursor_ = screen.cursor;
  }
  if (attribute >= 0) out += terminal_.normal;
  drawn_ = true;
  return out;
}

}  // namespace korva
