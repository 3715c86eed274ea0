// The five-row banner that both programs draw at the top of the screen.
#pragma once

#include <string_view>

#include "console/console.h"

namespace korva {

// PC characters of the banner.
inline constexpr char kLowerHalfBlock = '\xDC';  // 220
inline constexpr char kFullBlock = '\xDB';       // 219
inline constexpr char kDarkShade = '\xB2';       // 178
inline constexpr char kMediumShade = '\xB1';     // 177
inline constexpr char kUpperHalfBlock = '\xDF';  // 223

// Clears the screen and writes the banner: a top border, `title` (pipe codes
// included, 78 visible characters), the two lines naming the maker and its
// support (plain text, padded to 78), a bottom border and one line end.
void WriteBanner(Console& console, std::string_view title, std::string_view maker_line,
                 std::string_view support_line);

}  // namespace korva
