// The PC character set shown on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace korva {

// The Unicode glyph of a PC character, as UTF-8 (220 is U+2584, 219 U+2588).
std::string_view Cp437ToUtf8(std::uint8_t ch);

}  // namespace korva
