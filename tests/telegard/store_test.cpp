// The Telegard data store: CONFIG.TG loaded and saved whole, the record files
// opened or created, and the write and read rules for record numbers.
#include "telegard/store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/error.h"
#include "support/board.h"
#include "support/errors.h"
#include "support/fault_volume.h"

namespace korva {
namespace {

namespace tc = tg::config;
namespace ta = tg::file_area;

using korva::testing::ErrorOf;

using testing::ReadHostFile;
using testing::TempDir;
using testing::WriteHostFile;

// A Telegard installation on drive C: (C:\TG\ with its data in C:\TG\DATA\)
// and a store pointed at it, with CONFIG.TG's data directory already set.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    drive_ = dir_.path() + "/C";
    host.settings.MapDrive('C', drive_);
    std::filesystem::create_directories(drive_ + "/TG/DATA");
    TelegardConfig config;
    config.SetText(tc::kDataDir.offset, tc::kDataDir.capacity(), "C:\\TG\\DATA\\");
    store.SetTelegardConfig(config);
  }

  std::string Host(const std::string& relative) const { return drive_ + "/" + relative; }

  // A file of `count` records of `size` bytes; record r is filled with r + 1.
  void WriteNumbered(const std::string& relative, std::size_t size, int count) const {
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < count; ++r)
      bytes.insert(bytes.end(), size, static_cast<std::uint8_t>(r + 1));
    WriteHostFile(Host(relative), bytes.data(), bytes.size());
  }
  std::vector<std::uint8_t> Read(const std::string& relative) const {
    return ReadHostFile(Host(relative));
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

  // The fill byte of each record of a file of `size`-byte records.
  std::vector<int> RecordFills(const std::string& relative, std::size_t size) const {
    std::vector<std::uint8_t> bytes = Read(relative);
    EXPECT_EQ(bytes.size() % size, 0u) << relative << " holds a partial record";
    std::vector<int> fills;
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) fills.push_back(bytes[at]);
    return fills;
  }

  TempDir dir_;
  std::string drive_;
  std::string telegard_path = "C:\\TG\\";
  korva::Host host;

 public:
  TelegardStore store{telegard_path, host};
};

// A record of type R with every byte `fill`.
template <typename R>
R Filled(std::uint8_t fill) {
  R record;
  std::fill_n(record.data(), R::kSize, fill);
  return record;
}

// The write rule, the same for the three files written by record number.
// Each write puts a record filled with its own number + 100 at the number.
struct WriteCase {
  const char* what;
  int existing;  // records in the file before (-1: no file)
  std::vector<std::int32_t> writes;
  std::vector<int> fills;  // the fill byte of each record afterwards
  // The same for USERS.DAT and MAREAS.DAT, whose close cuts the file after
  // the last record written: what lies past it is a board that is gone.
  std::vector<int> cut_fills;
};

const WriteCase kWriteCases[] = {
    {"a new file, then 0, 1, 2", -1, {0, 1, 2}, {100, 101, 102}, {100, 101, 102}},
    {"a gap is not written", -1, {0, 1, 2, 5}, {100, 101, 102}, {100, 101, 102}},
    {"the size itself appends", 2, {2}, {1, 2, 102}, {1, 2, 102}},
    {"one past the size does nothing", 2, {3}, {1, 2}, {}},
    {"an existing record is replaced", 3, {1}, {1, 101, 3}, {1, 101}},
    {"a negative number writes record 0", 3, {-1}, {0xFF, 2, 3}, {0xFF}},
    {"the most negative number writes record 0", 2, {INT32_MIN}, {0, 2}, {0}},
    {"the largest number does nothing", 2, {INT32_MAX}, {1, 2}, {}},
    {"writing past an empty file does nothing", 0, {1}, {}, {}},
    {"record 0 of an empty file appends", 0, {0}, {100}, {100}},
    {"a longer file keeps its tail, but for the cut", 5, {0, 1}, {100, 101, 3, 4, 5}, {100, 101}},
    {"the cut is after the last record, not the latest",
     4,
     {2, 0},
     {100, 2, 102, 4},
     {100, 2, 102}},
};

TEST_F(StoreTest, WriteRuleForUsersHistoryAndMessageAreas) {
  struct FileUnderTest {
    const char* name;
    std::size_t size;
    void (TelegardStore::*open)();
    // Writes a record filled with the byte at the record number.
    void (*write)(TelegardStore&, std::int32_t, std::uint8_t);
    void (TelegardStore::*close)();
    bool cut;  // the close cuts the file after the last record written
  };
  const FileUnderTest files[] = {
      {"USERS.DAT", UserRecord::kSize, &TelegardStore::OpenUsers,
       [](TelegardStore& s, std::int32_t n, std::uint8_t fill) {
         s.WriteUserRecord(n, Filled<UserRecord>(fill));
       },
       &TelegardStore::CloseUsers, true},
      {"HISTORY.DAT", HistoryRecord::kSize, &TelegardStore::OpenHistory,
       [](TelegardStore& s, std::int32_t n, std::uint8_t fill) {
         s.WriteHistoryRecord(n, Filled<HistoryRecord>(fill));
       },
       &TelegardStore::CloseHistory, true},
      {"MAREAS.DAT", MessageAreaRecord::kSize, &TelegardStore::OpenMessageAreas,
       [](TelegardStore& s, std::int32_t n, std::uint8_t fill) {
         s.WriteMessageAreaRecord(n, Filled<MessageAreaRecord>(fill));
       },
       &TelegardStore::CloseMessageAreas, true},
  };
  for (const FileUnderTest& file : files) {
    for (const WriteCase& c : kWriteCases) {
      SCOPED_TRACE(std::string(file.name) + ": " + c.what);
      std::string relative = std::string("TG/DATA/") + file.name;
      std::filesystem::remove(Host(relative));
      if (c.existing < 0) {
        if (std::string(file.name) == "HISTORY.DAT") continue;  // it is never created
      } else {
        WriteNumbered(relative, file.size, c.existing);
      }
      (store.*file.open)();
      for (std::int32_t record : c.writes) {
        std::uint8_t fill = record < 0 ? 0xFF : static_cast<std::uint8_t>(record + 100);
        if (record == INT32_MIN) fill = 0;
        file.write(store, record, fill);
      }
      (store.*file.close)();
      EXPECT_EQ(RecordFills(relative, file.size), file.cut ? c.cut_fills : c.fills);
    }
  }
}

TEST_F(StoreTest, ReadRuleForMessageAreas) {
  struct ReadCase {
    const char* what;
    std::int32_t record;
    int fill;  // the fill byte of the record read; -1: none is read
  };
  const ReadCase cases[] = {
      {"record 0", 0, 1},
      {"the last record", 2, 3},
      {"the size reads nothing", 3, -1},
      {"beyond the size reads nothing", 40, -1},
      {"a negative number reads record 0", -7, 1},
  };
  WriteNumbered("TG/DATA/MAREAS.DAT", MessageAreaRecord::kSize, 3);
  store.OpenMessageAreas();
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<MessageAreaRecord> read = store.ReadMessageAreaRecord(c.record);
    ASSERT_EQ(read.has_value(), c.fill >= 0);
    if (read) {
      EXPECT_EQ(*read, Filled<MessageAreaRecord>(static_cast<std::uint8_t>(c.fill)));
    }
  }
  // Reads change nothing; the close then cuts after the last record
  // written, and none was.
  EXPECT_EQ(RecordFills("TG/DATA/MAREAS.DAT", MessageAreaRecord::kSize),
            (std::vector<int>{1, 2, 3}));
  store.CloseMessageAreas();
  EXPECT_TRUE(Read("TG/DATA/MAREAS.DAT").empty());
}

TEST_F(StoreTest, NegativeReadOfAnEmptyFileIsError100) {
  WriteHostFile(Host("TG/DATA/MAREAS.DAT"), "", 0);
  store.OpenMessageAreas();
  EXPECT_EQ(ErrorOf([&] { store.ReadMessageAreaRecord(-1); }), kDiskReadError);
  store.CloseMessageAreas();
}

TEST_F(StoreTest, MissingFilesAreCreatedExceptHistory) {
  store.OpenUsers();
  store.CloseUsers();
  store.OpenMessageAreas();
  store.CloseMessageAreas();
  EXPECT_TRUE(Exists("TG/DATA/USERS.DAT"));
  EXPECT_TRUE(Read("TG/DATA/USERS.DAT").empty());
  EXPECT_TRUE(Exists("TG/DATA/MAREAS.DAT"));
  EXPECT_EQ(ErrorOf([&] { store.OpenHistory(); }), kFileNotFound);
  EXPECT_FALSE(Exists("TG/DATA/HISTORY.DAT"));
}

TEST_F(StoreTest, ClosingWhatIsNotOpenDoesNothing) {
  EXPECT_NO_THROW({
    store.CloseUsers();
    store.CloseHistory();
    store.CloseMessageAreas();
    store.CloseFileAreas();
  });
  for (const char* name : {"USERS.DAT", "HISTORY.DAT", "MAREAS.DAT", "FAREAS.DAT"}) {
    EXPECT_FALSE(Exists(std::string("TG/DATA/") + name)) << name << " was made by a close";
  }
  store.OpenUsers();
  store.CloseUsers();  // cut to the records written: none
  EXPECT_EQ(Read("TG/DATA/USERS.DAT").size(), 0u);
  // A second close neither raises nor cuts what another hand wrote since.
  WriteNumbered("TG/DATA/USERS.DAT", tg::user::kRecordSize, 2);
  EXPECT_NO_THROW(store.CloseUsers());
  EXPECT_EQ(RecordFills("TG/DATA/USERS.DAT", tg::user::kRecordSize), (std::vector<int>{1, 2}));
}

// A close writes what the store held back: when the disk fills as it does,
// the close raises the run-time error naming the file, rather than leaving a
// file cut short for the stage to report as converted.
TEST(StoreCloseTest, AFailedFlushAtTheCloseIsTheRuntimeError) {
  struct FileUnderTest {
    const char* name;
    std::size_t size;
    void (*write_three)(TelegardStore&);
    void (TelegardStore::*close)();
  };
  const FileUnderTest files[] = {
      {"USERS.DAT", UserRecord::kSize,
       [](TelegardStore& s) {
         s.OpenUsers();
         for (std::int32_t n = 0; n < 3; ++n) s.WriteUserRecord(n, Filled<UserRecord>(1));
       },
       &TelegardStore::CloseUsers},
      {"FAREAS.DAT", FileAreaRecord::kSize,
       [](TelegardStore& s) {
         s.CreateFileAreas();
         for (int n = 0; n < 3; ++n) s.AppendFileAreaRecord(Filled<FileAreaRecord>(1));
       },
       &TelegardStore::CloseFileAreas},
  };
  for (const FileUnderTest& file : files) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/C/TG/DATA");
    korva::testing::FaultVolume volume;
    korva::Host host({}, volume);
    host.settings.MapDrive('C', dir.path() + "/C");
    const std::string telegard_path = "C:\\TG\\";
    TelegardStore store(telegard_path, host);
    TelegardConfig config;
    config.SetText(2, 79, "C:\\TG\\DATA\\");
    store.SetTelegardConfig(config);

    file.write_three(store);
    volume.space_left = static_cast<std::int64_t>(file.size) * 2 + 100;  // the disk fills
    try {
      (store.*file.close)();
      ADD_FAILURE() << "the close raised nothing";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), kDiskWriteError);
      EXPECT_NE(error.detail().find(file.name), std::string::npos) << error.detail();
    }
  }
}

// CONFIG.TG: every byte of a record with a different value in each, so that
// any byte moved, lost or changed shows.
std::vector<std::uint8_t> PatternedConfig(std::size_t records) {
  std::vector<std::uint8_t> bytes(TelegardConfig::kSize * records);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  bytes[2] = 11;  // dataDir: "C:\TG\DATA\"
  std::copy_n("C:\\TG\\DATA\\", 11, bytes.begin() + 3);
  return bytes;
}

TEST_F(StoreTest, ConfigIsLoadedAndSavedWhole) {
  std::vector<std::uint8_t> original = PatternedConfig(1);
  WriteHostFile(Host("TG/CONFIG.TG"), original.data(), original.size());
  store.LoadTelegardConfig();
  const TelegardConfig& loaded = store.config();
  EXPECT_EQ(std::vector<std::uint8_t>(loaded.data(), loaded.data() + TelegardConfig::kSize),
            original);
  EXPECT_EQ(loaded.dataDir(), "C:\\TG\\DATA\\");
  TelegardConfig changed = store.config();
  changed.SetU8(5000, 0x5A);
  store.SaveTelegardConfig(changed);
  std::vector<std::uint8_t> expected = original;
  expected[5000] = 0x5A;
  EXPECT_EQ(Read("TG/CONFIG.TG"), expected);
  EXPECT_EQ(store.config(), changed);  // what later stages read
}

TEST_F(StoreTest, LongerConfigKeepsItsTail) {
  std::vector<std::uint8_t> original = PatternedConfig(2);
  original.push_back(0x99);  // and a stray byte after the second record
  WriteHostFile(Host("TG/CONFIG.TG"), original.data(), original.size());
  store.LoadTelegardConfig();
  EXPECT_EQ(store.config().U8(TelegardConfig::kSize - 1), original[TelegardConfig::kSize - 1]);
  TelegardConfig changed = store.config();
  changed.SetU8(0, 0);
  store.SaveTelegardConfig(changed);
  std::vector<std::uint8_t> expected = original;
  expected[0] = 0;
  EXPECT_EQ(Read("TG/CONFIG.TG"), expected);
}

TEST_F(StoreTest, ShortConfigIsError100) {
  std::vector<std::uint8_t> original = PatternedConfig(1);
  original.pop_back();
  WriteHostFile(Host("TG/CONFIG.TG"), original.data(), original.size());
  EXPECT_EQ(ErrorOf([&] { store.LoadTelegardConfig(); }), kDiskReadError);
}

TEST_F(StoreTest, MissingConfigIsError2AtLoadAndCreatedAtSave) {
  EXPECT_EQ(ErrorOf([&] { store.LoadTelegardConfig(); }), kFileNotFound);
  store.SaveTelegardConfig(store.config());
  EXPECT_EQ(Read("TG/CONFIG.TG").size(), TelegardConfig::kSize);
}

TEST_F(StoreTest, NetworkRecordReplacesRecord0Only) {
  const auto network = Filled<NetworkRecord>(0x42);
  store.WriteNetworkRecord(network);
  EXPECT_EQ(RecordFills("TG/DATA/NETWORK.DAT", NetworkRecord::kSize), (std::vector<int>{0x42}));
  WriteNumbered("TG/DATA/NETWORK.DAT", NetworkRecord::kSize, 3);
  store.WriteNetworkRecord(network);
  EXPECT_EQ(RecordFills("TG/DATA/NETWORK.DAT", NetworkRecord::kSize),
            (std::vector<int>{0x42, 2, 3}));
}

TEST_F(StoreTest, DataDirectoryIsUsedAsStored) {
  // Without its final backslash the directory's name runs into the file's.
  TelegardConfig config = store.config();
  config.SetText(tc::kDataDir.offset, tc::kDataDir.capacity(), "C:\\TG\\DATA");
  store.SetTelegardConfig(config);
  store.OpenUsers();
  store.CloseUsers();
  EXPECT_TRUE(Exists("TG/DATAUSERS.DAT"));
  EXPECT_FALSE(Exists("TG/DATA/USERS.DAT"));
}

TEST_F(StoreTest, FileAreasAreCreatedEmptyAndAppended) {
  WriteNumbered("TG/DATA/FAREAS.DAT", FileAreaRecord::kSize, 4);
  store.CreateFileAreas();
  for (int fill : {7, 8}) {
    store.AppendFileAreaRecord(Filled<FileAreaRecord>(static_cast<std::uint8_t>(fill)));
  }
  store.CloseFileAreas();
  EXPECT_EQ(RecordFills("TG/DATA/FAREAS.DAT", FileAreaRecord::kSize), (std::vector<int>{7, 8}));
}

TEST_F(StoreTest, FileListBaseNameIsDirectoryThenName) {
  FileAreaRecord area;
  area.SetText(ta::kFileListDirectory.offset, ta::kFileListDirectory.capacity(), "C:\\TG\\FILES\\");
  area.SetText(ta::kFileName.offset, ta::kFileName.capacity(), "UTILS");
  EXPECT_EQ(FileListBaseName(area), "C:\\TG\\FILES\\UTILS");
}

}  // namespace
}  // namespace korva
