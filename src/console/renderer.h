// Draws the screen model on a terminal with the sequences its terminfo entry
// gives (platform/terminal/terminal_capabilities.h): the 16 PC colours (bright
// foregrounds, 8 backgrounds, blink; bold for the bright ones on an
// 8-colour terminal), the PC character set as UTF-8 or, outside a UTF-8
// locale, as ASCII stand-ins, the cursor's place, visibility and shape. Only
// cells that changed since the last frame are sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "platform/terminal/terminal_capabilities.h"

namespace korva {

// The sequence that sets a PC attribute on the terminal ("\x1b(B\x1b[m\x1b[94m\x1b[40m"
// for light blue on black on an xterm).
std::string AttributeSequence(const TerminalCapabilities& terminal, std::uint8_t attribute);

class Renderer {
 public:
  // Without colour (NO_COLOR, or a terminal without colours): the same
  // layout, no colour attributes. `utf8` false: ASCII stand-ins.
  explicit Renderer(const TerminalCapabilities& terminal, bool colour = true, bool utf8 = true)
      : terminal_(terminal), colour_(colour && terminal.colours > 0), utf8_(utf8) {}
  // The bytes that bring the terminal from the last frame to this one; the
  // first frame clears the terminal and draws every cell.
  std::string Frame(const Screen& screen);
  // Forget what was drawn: the next frame draws everything again.
  void Invalidate() { drawn_ = false; }

 private:
  const TerminalCapabilities& terminal_;
  bool colour_ = true;
  bool utf8_ = true;
  bool drawn_ = false;
  std::array<Cell, std::size_t{Screen::kColumns} * Screen::kRows> shown_{};
  CursorLines shown_cursor_{};
};

}  // namespace korva
