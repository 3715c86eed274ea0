// How large a file of a Renegade board can be. Renegade is a DOS program,
// and DOS places a file's bytes by a 32-bit signed offset: no file it wrote
// holds more than 2,147,483,647 bytes, and no record file more records than
// fit in that. A larger file (a sparse giant, a copy gone wrong) is no
// Renegade file: the run refuses it, naming it, before reading a record.
#pragma once

#include <cstdint>

namespace korva {

inline constexpr std::int64_t kLargestRenegadeFile = 0x7FFFFFFF;

inline constexpr bool BeyondRenegadeBounds(std::int64_t bytes) {
  return bytes > kLargestRenegadeFile;
}

}  // namespace korva
