// What the terminal the screens are drawn on can do, taken from its terminfo
// entry (ncurses' libtinfo, for the terminal TERM names), as the sequences
// that do it: clear, move the cursor, hide and show it, its shape, colours
// and blink. A terminal that cannot move its cursor to any place (a dumb
// terminal, a printer, a terminal terminfo does not know) cannot show the
// screens: the programs then write their plain-text form, line by line.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace korva {

struct TerminalCapabilities {
  // The cursor can be moved to any cell: the screens can be drawn.
  bool addressable = false;
  std::string clear;        // clears the screen, cursor at the top left
  std::string normal;       // every attribute off, default colours
  std::string hide_cursor;  // empty when the terminal cannot
  std::string show_cursor;
  std::string bold;  // for the bright colours on an 8-colour terminal
  std::string blink;
  // The cursor's shape (DECSCUSR): 1 blinking block, 2 block, 4 underline;
  // empty when the terminal has no such setting.
  std::array<std::string, 5> cursor_shape{};
  std::string default_cursor_shape;
  std::string bell;
  // How many colours: 0 (none), 8 (the bright ones are bold), or 16 and more.
  int colours = 0;
  std::array<std::string, 16> foreground{};  // by terminal colour number (ANSI order)
  std::array<std::string, 8> background{};

  // Moves the cursor to (column, row), 1-based, within 80 x 25.
  const std::string& MoveTo(int column, int row) const;
  std::vector<std::string> moves;  // 80 x 25, row by row
};

// The capabilities of the terminal type `term` (as TERM names it), from its
// terminfo entry; a type terminfo does not know (or none) can do nothing,
// and `known` says so.
TerminalCapabilities LoadTerminalCapabilities(const std::string& term, bool* known = nullptr);

// The character set of the locale (LC_ALL, LC_CTYPE, LANG) is UTF-8: the PC
// characters can be drawn as their Unicode glyphs.
bool LocaleIsUtf8();

}  // namespace korva
