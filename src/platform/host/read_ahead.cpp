#include "platform/host/read_ahead.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace korva {

namespace {

// Blocks given back by closed files, kept for the next file to be read: a
// run opens thousands of small files (menus, file lists), and mapping a block
// afresh for each, with its pages faulted in and unmapped again, cost more
// than reading them. At most kKeptBlocks are kept; the rest are unmapped.
// Files may be read on several threads at once.
class BlockPool {
 public:
  static constexpr std::size_t kKeptBlocks = 8;

  std::uint8_t* Take() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (count_ > 0) return kept_[--count_];
    }
    void* memory = ::mmap(nullptr, ReadAhead::kBlockBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(memory);
  }

  void Give(std::uint8_t* block) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (count_ < kKeptBlocks) {
        kept_[count_++] = block;
        return;
      }
    }
    ::munmap(block, ReadAhead::kBlockBytes);
  }

 private:
  std::mutex mutex_;
  std::array<std::uint8_t*, kKeptBlocks> kept_{};
  std::size_t count_ = 0;
};

BlockPool& Pool() {
  // Never destroyed: a file closed while the program ends still gives its
  // block back safely.
  static BlockPool* pool = new BlockPool;
  return *pool;
}

}  // namespace

void ReadAhead::GiveBack::operator()(std::uint8_t* block) const {
  Pool().Give(block);
}

std::size_t ReadAhead::Read(Descriptor& file, std::int64_t offset, std::uint8_t* out,
                            std::size_t bytes, std::source_location where) {
  bool inside =
      block_ && offset >= offset_ &&
      offset + static_cast<std::int64_t>(bytes) <= offset_ + static_cast<std::int64_t>(length_);
  if (!inside) {
    if (!block_) {
      std::uint8_t* memory = Pool().Take();
      if (memory == nullptr) return file.ReadAt(offset, out, bytes, where);
      block_.reset(memory);
    }
    length_ = 0;  // nothing is known should the read fail
    length_ = file.ReadAt(offset, block_.get(), kBlockBytes, where);
    offset_ = offset;
  }
  std::size_t from = static_cast<std::size_t>(offset - offset_);
  std::size_t n = std::min(bytes, length_ - from);
  std::memcpy(out, block_.get() + from, n);
  return n;
}

}  // namespace korva
