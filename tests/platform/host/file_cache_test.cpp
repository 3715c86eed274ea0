// The File layer's read-ahead and its memory of a created file's size and
// writes: whatever they answer must be what the disk holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host/error.h"
#include "platform/host/file.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;
using korva::testing::ReadHostFile;
using korva::testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

class FileCaches : public ::testing::Test {
 protected:
  void SetUp() override { host.settings.MapDrive('C', dir.path()); }
  std::string Host(const std::string& name) const { return dir.path() + "/" + name; }
  void WriteHost(const std::string& name, const Bytes& bytes, bool append = false) const {
    std::ofstream out(Host(name), std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  TempDir dir;
  korva::Host host;
};

Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + seed);
  return bytes;
}

TEST_F(FileCaches, ReadAheadGivesTheFileAsItIs) {
  const Bytes content = Pattern(200'000, 0);
  WriteHost("BIG.DAT", content);
  File file = File::OpenRead(host, "C:\\BIG.DAT", 326);

  // Record after record, as the readers go through a file.
  std::vector<std::uint8_t> record(326);
  for (std::int64_t i = 0; i < file.Size(); ++i) {
    file.Seek(i);
    file.Read(record.data(), 1);
    ASSERT_TRUE(std::equal(record.begin(), record.end(), content.begin() + i * 326)) << i;
  }
  // Across block boundaries, backwards, larger than a block, to the last byte.
  struct Case {
    std::int64_t offset;
    std::size_t bytes;
  };
  for (Case c : {Case{65'535, 2}, Case{131'071, 5'000}, Case{150'000, 326}, Case{0, 326},
                 Case{100, 70'000}, Case{199'990, 10}, Case{0, 200'000}}) {
    Bytes got(c.bytes);
    file.ReadAt(c.offset, got.data(), got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + c.offset))
        << c.offset << " " << c.bytes;
    EXPECT_EQ(file.Position(), (c.offset + static_cast<std::int64_t>(c.bytes)) / 326);
  }
  // Short at the end, as before: ReadSome says how much, Read stops with 100.
  file.Seek(613);  // the last 162 bytes
  EXPECT_EQ(file.ReadSome(record.data(), 1), 162u);
  EXPECT_TRUE(std::equal(record.begin(), record.begin() + 162, content.end() - 162));
  Bytes tail(10);
  EXPECT_EQ(ErrorOf([&] { file.ReadAt(199'995, tail.data(), 10); }), kDiskReadError);
  // Bytes another program added since the block was read are read too.
  WriteHost("BIG.DAT", Pattern(1'000, 9), true);
  file.ReadAt(199'995, tail.data(), 10);
  EXPECT_EQ(tail[5], Pattern(1'000, 9)[0]);
}

// Random writes, reads and truncations on a file korva created, against a
// model of its bytes: every answer must match the model, and the disk must
// hold the model after every write.
// Whether the writes are held back (a message base writer under its lock)
// or written at once, what a created file answers is what the disk holds
// once they are written.
class CreatedFiles : public FileCaches, public ::testing::WithParamInterface<bool> {};

TEST_P(CreatedFiles, AnswerWhatTheDiskHolds) {
  const bool held = GetParam();
  File file = File::Create(host, "C:\\NEW.DAT", 1);
  file.HoldWrites(held);
  Bytes model;
  std::mt19937 random(1995);
  auto pick = [&](std::size_t limit) {
    return std::uniform_int_distribution<std::size_t>(0, limit)(random);
  };
  for (int step = 0; step < 3'000; ++step) {
    std::size_t kind = pick(9);
    if (kind <= 4) {  // a write: mostly small ones near the end or over earlier ones
      std::size_t offset = pick(model.size() + 40);
      Bytes data =
          Pattern(kind == 0 ? 1'000 + pick(1'500) : 1 + pick(300), static_cast<unsigned>(step));
      file.WriteAt(static_cast<std::int64_t>(offset), data.data(), data.size());
      if (model.size() < offset + data.size()) model.resize(offset + data.size(), 0);
      std::copy(data.begin(), data.end(), model.begin() + static_cast<std::ptrdiff_t>(offset));
      if (!held) {
        ASSERT_EQ(std::filesystem::file_size(Host("NEW.DAT")), model.size()) << step;
      }
    } else if (kind <= 8 && !model.empty()) {  // a read of bytes that are there
      std::size_t offset = pick(model.size() - 1);
      std::size_t bytes = 1 + pick(std::min<std::size_t>(model.size() - offset - 1, 1'200));
      Bytes got(bytes);
      file.ReadAt(static_cast<std::int64_t>(offset), got.data(), bytes);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + offset)) << step;
    } else if (kind == 9) {  // now and then the file is cut short
      std::size_t at = pick(model.size());
      file.Seek(static_cast<std::int64_t>(at));
      file.Truncate();
      model.resize(at);
    }
    ASSERT_EQ(file.SizeInBytes(), static_cast<std::int64_t>(model.size())) << step;
    if (step % 250 == 0) {
      file.FlushWrites();
      ASSERT_EQ(ReadHostFile(Host("NEW.DAT")), model) << step;
    }
  }
  EXPECT_EQ(ErrorOf([&] {
              Bytes beyond(2);
              file.ReadAt(static_cast<std::int64_t>(model.size()) - 1, beyond.data(), 2);
            }),
            kDiskReadError);
  // What is held goes to the disk when the file is locked, and when it is
  // closed, also by its destructor (a run that stops with an error).
  const Bytes tail = Pattern(100, 7);
  file.WriteAt(static_cast<std::int64_t>(model.size()), tail.data(), tail.size());
  model.insert(model.end(), tail.begin(), tail.end());
  ASSERT_TRUE(file.LockBytes(0, 1));
  EXPECT_EQ(ReadHostFile(Host("NEW.DAT")), model);
  file.WriteAt(0, tail.data(), tail.size());
  std::copy(tail.begin(), tail.end(), model.begin());
  { File gone = std::move(file); }
  EXPECT_EQ(ReadHostFile(Host("NEW.DAT")), model);
}

INSTANTIATE_TEST_SUITE_P(HeldAndNot, CreatedFiles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "WritesHeld" : "WritesAtOnce";
                         });

TEST_F(FileCaches, HeldWritesGoOutOneCallARegion) {
  File file = File::Create(host, "C:\\BASE.JHR", 1);
  file.HoldWrites(true);
  const Bytes header = Pattern(1024, 1), message = Pattern(76, 2);
  file.WriteAt(0, header.data(), header.size());
  for (int n = 0; n < 100; ++n) {
    file.WriteAt(file.SizeInBytes(), message.data(), message.size());
    file.WriteAt(0, header.data(), 16);
  }
  EXPECT_EQ(std::filesystem::file_size(Host("BASE.JHR")), 0u);  // nothing written yet
  file.FlushWrites();
  EXPECT_EQ(std::filesystem::file_size(Host("BASE.JHR")), 1024u + 100 * 76);
  // Past the held limit, writes go out as they come.
  const Bytes big = Pattern(100'000, 3);
  file.WriteAt(file.SizeInBytes(), big.data(), big.size());
  EXPECT_EQ(std::filesystem::file_size(Host("BASE.JHR")), 1024u + 100 * 76 + 100'000);
}

// A file opened rather than created may have other writers: its size is
// asked of the host every time.
TEST_F(FileCaches, AnOpenedFileSeesOtherWriters) {
  WriteHost("SHARED.DAT", Pattern(10, 0));
  File mine = File::Open(host, "C:\\SHARED.DAT", 1, kOpenReadWriteDenyNone);
  EXPECT_EQ(mine.SizeInBytes(), 10);
  File other = File::Open(host, "C:\\SHARED.DAT", 1, kOpenReadWriteDenyNone);
  other.WriteAt(99, "x", 1);
  EXPECT_EQ(mine.SizeInBytes(), 100);
  char got = 0;
  mine.ReadAt(99, &got, 1);
  EXPECT_EQ(got, 'x');
}

}  // namespace
}  // namespace korva
