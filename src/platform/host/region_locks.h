// Byte-range locks as DOS function 5Ch grants them, on one open file: a
// region another program holds is refused, and so is one this file already
// holds (the host would merge it silently); unlocking a region this file
// does not hold is refused.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/host/descriptor.h"

namespace korva {

class RegionLocks {
 public:
  bool Lock(Descriptor& file, std::int64_t offset, std::int64_t length);
  bool Unlock(Descriptor& file, std::int64_t offset, std::int64_t length);
  // The file is closed: the host has released them all.
  void Clear() { held_.clear(); }

 private:
  std::vector<std::pair<std::int64_t, std::int64_t>> held_;  // offset, length
};

}  // namespace korva
