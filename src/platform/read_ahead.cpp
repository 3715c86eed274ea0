/*
 * Serves reads from one privately mapped block, refilled from the requested offset whenever a
 * request does not lie wholly inside it.
 */
#include "platform/read_ahead.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace korva {

void ReadAhead::Unmap::operator()(std::uint8_t* block) const {
  ::munmap(block, kBlockBytes);
}

std::size_t ReadAhead::Read(Descriptor& file, std::int64_t offset, std::uint8_t* out,
                            std::size_t bytes, std::source_location where) {
  // With 1000 bytes held from offset 4096, 100 bytes at 4196 are served from memory; 100 at 5000
  // would end past 5096 and cause a refill.
  bool inside =
      block_ && offset >= offset_ &&
      offset + static_cast<std::int64_t>(bytes) <= offset_ + static_cast<std::int64_t>(length_);
  if (!inside) {
    if (!block_) {
      void* memory =
          ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (memory == MAP_FAILED) return file.ReadAt(offset, out, bytes, where);
      block_.reset(static_cast<std::uint8_t*>(memory));
    }
    length_ = 0;  // nothing is known should the read fail
    length_ = file.ReadAt(offset, block_.get(), kBlockBytes, where);
    offset_ = offset;
  }
  std::size_t from = static_cast<std::size_t>(offset - offset_);
  // Near the end of the file this returns fewer than bytes, possibly 0.
  std::size_t n = std::min(bytes, length_ - from);
  std::memcpy(out, block_.get() + from, n);
  return n;
}

}  // namespace korva
