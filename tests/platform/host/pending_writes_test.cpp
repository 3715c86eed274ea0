#include "platform/host/pending_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace korva {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file as the disk keeps it: a write past the end leaves zeros between.
void WriteToDisk(Bytes& disk, std::int64_t offset, const Bytes& bytes) {
  auto end = static_cast<std::size_t>(offset) + bytes.size();
  if (disk.size() < end) disk.resize(end);
  std::copy(bytes.begin(), bytes.end(), disk.begin() + offset);
}

TEST(PendingWrites, HeldWritesLeaveTheFileAsWritingThemAtOnceWould) {
  std::mt19937 random(1995);
  for (int round = 0; round < 200; ++round) {
    Bytes direct(static_cast<std::size_t>(random() % 64), 0xEE), held = direct;
    PendingWrites pending;
    std::int64_t end_of_file = static_cast<std::int64_t>(direct.size());
    for (int n = 0; n < 30; ++n) {
      // Mostly at or near the end, now and then over older bytes or past the end.
      std::int64_t offset = 0;
      switch (random() % 4) {
        case 0:
          offset = end_of_file;
          break;
        case 1:
          offset = end_of_file + static_cast<std::int64_t>(random() % 9);
          break;
        default:
          offset = static_cast<std::int64_t>(random() % (end_of_file + 1));
          break;
      }
      Bytes bytes(1 + random() % 40);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      WriteToDisk(direct, offset, bytes);
      pending.Add(offset, bytes, end_of_file);
      end_of_file = std::max<std::int64_t>(end_of_file, offset + std::ssize(bytes));
      if (random() % 10 == 0) {
        for (const auto& region : pending.Take()) WriteToDisk(held, region.offset, region.bytes);
      }
    }
    std::size_t counted = 0;
    std::int64_t previous_end = -1;
    for (const auto& region : pending.regions()) {
      EXPECT_GT(region.offset, previous_end) << "regions apart and in order";
      previous_end = region.end();
      counted += region.bytes.size();
    }
    EXPECT_EQ(pending.held_bytes(), counted);
    for (const auto& region : pending.Take()) WriteToDisk(held, region.offset, region.bytes);
    ASSERT_EQ(held, direct) << "round " << round;
    EXPECT_TRUE(pending.empty());
  }
}

TEST(PendingWrites, AMessageBaseComesToARegionAtEachEnd) {
  // A base header at the start, then messages appended, each header
  // rewritten after its subfields and text as the writers do.
  PendingWrites pending;
  std::int64_t end_of_file = 1024;
  const Bytes header(76, 1), subfield(20, 2), base_header(1024, 3);
  for (int message = 0; message < 50; ++message) {
    std::int64_t at = end_of_file;
    pending.Add(0, base_header, end_of_file);
    pending.Add(at, header, end_of_file);
    end_of_file += 76;
    pending.Add(end_of_file, subfield, end_of_file);
    end_of_file += 20;
    pending.Add(at, header, end_of_file);
  }
  ASSERT_EQ(pending.regions().size(), 1u);  // the header region touches the first message's
  EXPECT_EQ(pending.regions()[0].offset, 0);
  EXPECT_EQ(pending.held_bytes(), static_cast<std::size_t>(end_of_file));
  EXPECT_TRUE(pending.Overlaps(1023, 2));
  EXPECT_FALSE(pending.Overlaps(end_of_file, 10));
}

}  // namespace
}  // namespace korva
