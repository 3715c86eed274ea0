// The PC character set shown on a terminal: as UTF-8 glyphs, or, outside a
// UTF-8 locale, as ASCII stand-ins.
#pragma once

#include <cstdint>
#include <string_view>

namespace korva {

// The Unicode glyph of a PC character, as UTF-8 (220 is U+2584, 219 U+2588).
std::string_view Cp437ToUtf8(std::uint8_t ch);
// The ASCII character that stands for a PC character on a terminal that
// cannot show it: the letter without its accent, '#' for a full block, '-'
// and '|' and '+' for the lines and corners of boxes.
char Cp437ToAscii(std::uint8_t ch);
// The one or the other.
std::string_view Cp437Glyph(std::uint8_t ch, bool utf8);

}  // namespace korva
