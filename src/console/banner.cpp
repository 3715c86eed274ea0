/*
 * Draws the banner row by row through WritePipe, leaning on the cursor's wrap after column 80, so
 * a row of another width would shift the rows below it.
 */
#include "console/banner.h"

#include <string>

#include "console/pipe.h"
#include "platform/host/text.h"

namespace korva {

void WriteBanner(Console& console, std::string_view title, std::string_view maker_line,
                 std::string_view support_line) {
  console.screen().ClearAll();
  const std::string right_edge = std::string("|08") + kFullBlock + "|16";
  // Each row is 80 columns wide and has no line end: the cursor wraps.
  WritePipe(console, std::string("|16|09") + kLowerHalfBlock + "|09" +
                         std::string(78, kLowerHalfBlock) + "|01" + kLowerHalfBlock + "|16");
  // The title is not padded here: an edge, 78 visible characters and an edge make up the 80
  // columns.
  WritePipe(console, std::string("|17|09") + kFullBlock + std::string(title) + right_edge);
  WritePipe(console, std::string("|17|09") + kDarkShade + "|09" +
                         PadRight(std::string(" ") + std::string(maker_line), ' ', 78) +
                         right_edge);
  WritePipe(console, std::string("|17|09") + kMediumShade + "|07" +
                         PadRight(std::string(" ") + std::string(support_line), ' ', 78) +
                         right_edge);
  WritePipe(console, std::string("|16|01") + kUpperHalfBlock + "|08" +
                         std::string(78, kUpperHalfBlock) + "|08" + kUpperHalfBlock + "|16");
  // The fifth row has already wrapped to row 6, so this line end leaves row 6 blank and the cursor
  // on row 7.
  WritePipe(console, "\r\n");
}

}  // namespace korva
