/*
 * Keeps a sorted list of separate byte regions by folding each new write into the regions it
 * meets. Add finds the run of regions the write touches, then inserts, extends or rebuilds, and
 * keeps held_bytes_ equal to the sum of the region sizes. A flush calls Take for the regions and
 * hands them back through GiveBack, which leaves one buffer for Add to fill next.
 */
#include "platform/host/pending_writes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korva {

void PendingWrites::Add(std::int64_t offset, std::span<const std::uint8_t> bytes,
                        std::int64_t end_of_file) {
  if (bytes.empty()) return;
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  // Past the end of the file: the region that ends there reaches over the gap.
  std::int64_t from = offset;
  // With [0, 10) held, the file ending at 10 and four bytes written at 14, `from` becomes 10: the
  // region grows to 18, resize zeroes bytes 10 to 13 and held_bytes_ rises by 8.
  if (offset > end_of_file && !regions_.empty() && regions_.back().end() == end_of_file) {
    from = end_of_file;
  }
  // The regions this write touches or overlaps become one.
  auto first = std::find_if(regions_.begin(), regions_.end(),
                            [from](const Region& r) { return r.end() >= from; });
  auto last =
      std::find_if(first, regions_.end(), [end](const Region& r) { return r.offset > end; });
  if (first == last) {
    held_bytes_ += bytes.size();
    std::vector<std::uint8_t> buffer = std::exchange(spare_, {});
    buffer.assign(bytes.begin(), bytes.end());
    regions_.insert(first, Region{offset, std::move(buffer)});
    return;
  }
  Region& into = *first;
  if (std::next(first) == last && into.offset <= from) {
    // One region, the write within it or running on past its end (the usual
    // case: an append at the end of the file).
    if (end > into.end()) {
      held_bytes_ += static_cast<std::size_t>(end - into.end());
      into.bytes.resize(static_cast<std::size_t>(end - into.offset));
    }
    std::memcpy(into.bytes.data() + (offset - into.offset), bytes.data(), bytes.size());
    return;
  }
  const std::int64_t start = std::min(from, first->offset);
  const std::int64_t stop = std::max(end, std::prev(last)->end());
  Region merged{start, std::vector<std::uint8_t>(static_cast<std::size_t>(stop - start))};
  // The old regions go in before the new bytes, so that the new ones win where they overlap. Six
  // bytes at 3 over [0, 4) and [8, 12) give one region [0, 12).
  for (auto r = first; r != last; ++r) {
    held_bytes_ -= r->bytes.size();
    std::memcpy(merged.bytes.data() + (r->offset - start), r->bytes.data(), r->bytes.size());
  }
  std::memcpy(merged.bytes.data() + (offset - start), bytes.data(), bytes.size());
  held_bytes_ += merged.bytes.size();
  auto at = regions_.erase(first, last);
  regions_.insert(at, std::move(merged));
}

bool PendingWrites::Overlaps(std::int64_t offset, std::size_t bytes) const {
  // The ranges are half-open: a region that merely touches either end does not count.
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes);
  return std::any_of(regions_.begin(), regions_.end(),
                     [&](const Region& r) { return r.offset < end && offset < r.end(); });
}

void PendingWrites::GiveBack(std::vector<Region> regions) {
  for (Region& region : regions) {
    if (region.bytes.capacity() > spare_.capacity()) spare_ = std::move(region.bytes);
  }
}

std::vector<PendingWrites::Region> PendingWrites::Take() {
  held_bytes_ = 0;
  return std::exchange(regions_, {});
}

}  // namespace korva
