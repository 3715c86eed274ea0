// Writes held back for a file until they are flushed: a few regions of
// bytes, each contiguous, in the order of their offsets, never overlapping.
//
// A message base writer writes a message as many small writes: its index
// record at the end of one file, its header and subfields (or frame) at the
// end of another, the base header at the start. Held back, they come to a
// few regions (the start, the end of each file), each written with one call
// when they are flushed, however many messages they hold. A later write over
// held bytes replaces them, as it would on the disk. A write past the end of
// the file joins the region that ends there with zero bytes in between: what
// the gap would read as on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korva {

class PendingWrites {
 public:
  struct Region {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    std::int64_t end() const { return offset + static_cast<std::int64_t>(bytes.size()); }
  };

  // Holds `bytes` for `offset`; `end_of_file` is where the file ends, held
  // writes included, before this one.
  void Add(std::int64_t offset, std::span<const std::uint8_t> bytes, std::int64_t end_of_file);
  // Whether any held byte lies in [offset, offset + bytes).
  bool Overlaps(std::int64_t offset, std::size_t bytes) const;
  bool empty() const { return regions_.empty(); }
  std::size_t held_bytes() const { return held_bytes_; }
  const std::vector<Region>& regions() const { return regions_; }
  // Hands the regions over (to be written) and holds nothing more.
  std::vector<Region> Take();
  // The regions taken, once written: the largest one's buffer is kept for
  // the next region, so that a file flushed again and again does not make
  // (and fault in) a new buffer each time.
  void GiveBack(std::vector<Region> regions);

 private:
  std::vector<Region> regions_;
  std::size_t held_bytes_ = 0;
  std::vector<std::uint8_t> spare_;  // a written region's buffer, for the next
};

}  // namespace korva
