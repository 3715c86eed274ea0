// Reading ahead, for a file opened for reading only: a small read is
// answered from the 64 KB block last read, and a read outside it reads the
// next block from the host, so that reading a file record by record asks the
// host once a block. This program never writes through such a file, so the
// block never goes stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <source_location>

#include "platform/host/descriptor.h"

namespace korva {

class ReadAhead {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;
  // Reads of this many bytes or more go to the host as they are.
  static constexpr std::size_t kDirectBytes = std::size_t{16} * 1024;

  static bool Suits(std::int64_t offset, std::size_t bytes) {
    return offset >= 0 && bytes > 0 && bytes < kDirectBytes;
  }
  // `bytes` at `offset` (fewer at the end of the file).
  std::size_t Read(Descriptor& file, std::int64_t offset, std::uint8_t* out, std::size_t bytes,
                   std::source_location where);
  // Nothing is known any more (the memory is kept).
  void Forget() { length_ = 0; }

 private:
  // The block's memory is mapped apart from the heap, and given back whole
  // with the file, to be used again by the next file read (a few are kept).
  struct GiveBack {
    void operator()(std::uint8_t* block) const;
  };
  std::int64_t offset_ = 0;
  std::size_t length_ = 0;
  std::unique_ptr<std::uint8_t, GiveBack> block_;
};

}  // namespace korva
