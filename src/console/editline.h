// The line editor: one line of text in a fixed-width field, with a default,
// a set of allowed characters, cursor keys, insert and overwrite modes,
// deletion and clearing. Enter keeps the text; Esc gives back the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
};

// Edits `initial` in the field and returns the result.
std::string EditLine(Console& console, std::string_view initial, const EditLineField& field);

}  // namespace korva
