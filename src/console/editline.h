// The line editor: one line of text in a fixed-width field, with a default,
// a set of allowed characters, cursor keys, insert and overwrite modes,
// deletion and clearing (Ctrl-Y, and Ctrl-U as in a shell), and Tab
// completion where the caller gives one. Enter keeps the text; Esc gives
// back the default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace korva {

struct EditLineField {
  std::string_view allowed;             // the characters that may be typed
  std::uint8_t max_length = 60;         // the field's width and the longest text
  int column = 1, row = 1;              // where the field starts, in window coordinates
  std::uint8_t field_attribute = 11;    // the empty field and everything typed
  std::uint8_t initial_attribute = 11;  // the default as first shown
  char fill_char = ' ';
  bool masked = false;
  bool upper_case = false;
  char mask_char = '*';  // shown for each character in masked mode
  // Tab completes the last name of the text before the cursor with what
  // this gives for that text: the names it may go on with (for a path, the
  // directories whose names begin so, case ignored). Without it Tab is a
  // key like any other.
  std::function<std::vector<std::string>(std::string_view)> complete;
};

// Edits `initial` in the field and returns the result.
std::string EditLine(Console& console, std::string_view initial, const EditLineField& field);

}  // namespace korva
