#include "displaycode/scheme.h"

namespace korva {

std::uint8_t ColourScheme::colour(int v) const {
  // A colour number beyond the table (200 to 255) names no entry; such a
  // number gives light grey on black, the attribute of plain text.
  if (v < 0 || v >= kColourCount) return 7;
  return U8At(kColoursOffset + static_cast<std::size_t>(v));
}

}  // namespace korva
