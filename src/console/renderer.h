// Draws the screen model on a terminal with ANSI sequences: the 16 PC colours
// (bright foregrounds, 8 backgrounds, blink), the PC character set as UTF-8,
// the cursor's place, visibility and shape. Only cells that changed since the
// last frame are sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace korva {

// The SGR sequence for a PC attribute ("\x1b[0;94;40m" for light blue on black).
std::string AttributeSequence(std::uint8_t attribute);

class Renderer {
 public:
  // Without colour (NO_COLOR, TERM=dumb): the same layout, no colour attributes.
  explicit Renderer(bool colour = true) : colour_(colour) {}
  // The bytes that bring the terminal from the last frame to this one; the
  // first frame clears the terminal and draws every cell.
  std::string Frame(const Screen& screen);
  // Forget what was drawn: the next frame draws everything again.
  void Invalidate() { drawn_ = false; }

 private:
  bool colour_ = true;
  bool drawn_ = false;
  std::array<Cell, Screen::kColumns * Screen::kRows> shown_{};
  CursorLines shown_cursor_{};
};

}  // namespace korva
