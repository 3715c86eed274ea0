// SCHEME.DAT: Renegade's colour scheme. Its `colours` table (200 PC text
// attributes from offset 31) gives the attribute of every colour number v
// that a Renegade record or caret code names.
#pragma once

#include <cstdint>

#include "records/record.h"

namespace korva {

class ColourScheme : public Record<231> {
 public:
  static constexpr std::size_t kColoursOffset = 31;
  static constexpr int kColourCount = 200;
  // Entry v of the colour table.
  std::uint8_t colour(int v) const;
};

}  // namespace korva
