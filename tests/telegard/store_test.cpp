// The Telegard data store: CONFIG.TG loaded and saved whole, the record files
// opened or created, and the write and read rules for record numbers.
#include "telegard/store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva {
namespace {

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
    setenv("KORVA_DRIVE_C", drive_.c_str(), 1);
    std::filesystem::create_directories(drive_ + "/TG/DATA");
    store.config.SetText(2, 79, "C:\\TG\\DATA\\");
  }

  std::string Host(const std::string& relative) const { return drive_ + "/" + relative; }

  // A file of `count` records of `size` bytes; record r is filled with r + 1.
  void WriteNumbered(const std::string& relative, std::size_t size, int count) const {
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < count; ++r) bytes.insert(bytes.end(), size, static_cast<std::uint8_t>(r + 1));
    WriteHostFile(Host(relative), bytes.data(), bytes.size());
  }
  std::vector<std::uint8_t> Read(const std::string& relative) const {
    return ReadHostFile(Host(relative));
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(Host(relative));
  }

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
  FileSharing sharing;

 public:
  TelegardStore store{telegard_path, sharing};
};

// The write rule, the same for the three files written by record number.
// Each write puts a record filled with its own number + 100 at the number.
struct WriteCase {
  const char* what;
  int existing;                 // records in the file before (-1: no file)
  std::vector<std::int32_t> writes;
  std::vector<int> fills;       // the fill byte of each record afterwards
};

const WriteCase kWriteCases[] = {
    {"a new file, then 0, 1, 2", -1, {0, 1, 2}, {100, 101, 102}},
    {"a gap is not written", -1, {0, 1, 2, 5}, {100, 101, 102}},
    {"the size itself appends", 2, {2}, {1, 2, 102}},
    {"one past the size does nothing", 2, {3}, {1, 2}},
    {"an existing record is replaced", 3, {1}, {1, 101, 3}},
    {"a negative number writes record 0", 3, {-1}, {0xFF, 2, 3}},
    {"the most negative number writes record 0", 2, {INT32_MIN}, {0, 2}},
    {"the largest number does nothing", 2, {INT32_MAX}, {1, 2}},
    {"writing past an empty file does nothing", 0, {1}, {}},
    {"record 0 of an empty file appends", 0, {0}, {100}},
    {"a longer file keeps its tail", 5, {0, 1}, {100, 101, 3, 4, 5}},
};

TEST_F(StoreTest, WriteRuleForUsersHistoryAndMessageAreas) {
  struct FileUnderTest {
    const char* name;
    std::size_t size;
    void (TelegardStore::*open)();
    void (TelegardStore::*write)(std::int32_t);
    void (TelegardStore::*close)();
    std::uint8_t* (*buffer)(TelegardStore&);
  };
  const FileUnderTest files[] = {
      {"USERS.DAT", UserRecord::kSize, &TelegardStore::OpenUsers, &TelegardStore::WriteUserRecord,
       &TelegardStore::CloseUsers, [](TelegardStore& s) { return s.user_record.data(); }},
      {"HISTORY.DAT", HistoryRecord::kSize, &TelegardStore::OpenHistory,
       &TelegardStore::WriteHistoryRecord, &TelegardStore::CloseHistory,
       [](TelegardStore& s) { return s.history_record.data(); }},
      {"MAREAS.DAT", MessageAreaRecord::kSize, &TelegardStore::OpenMessageAreas,
       &TelegardStore::WriteMessageAreaRecord, &TelegardStore::CloseMessageAreas,
       [](TelegardStore& s) { return s.message_area_record.data(); }},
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
        std::fill_n(file.buffer(store), file.size, fill);
        (store.*file.write)(record);
      }
      (store.*file.close)();
      EXPECT_EQ(RecordFills(relative, file.size), c.fills);
    }
  }
}

TEST_F(StoreTest, ReadRuleForMessageAreas) {
  struct ReadCase {
    const char* what;
    std::int32_t record;
    int fill;  // the buffer's fill byte afterwards
  };
  const ReadCase cases[] = {
      {"record 0", 0, 1},
      {"the last record", 2, 3},
      {"the size leaves the buffer", 3, 0xEE},
      {"beyond the size leaves the buffer", 40, 0xEE},
      {"a negative number reads record 0", -7, 1},
  };
  WriteNumbered("TG/DATA/MAREAS.DAT", MessageAreaRecord::kSize, 3);
  store.OpenMessageAreas();
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill_n(store.message_area_record.data(), MessageAreaRecord::kSize, 0xEE);
    store.ReadMessageAreaRecord(c.record);
    EXPECT_EQ(store.message_area_record.U8(0), c.fill);
    EXPECT_EQ(store.message_area_record.U8(MessageAreaRecord::kSize - 1), c.fill);
  }
  store.CloseMessageAreas();
  EXPECT_EQ(RecordFills("TG/DATA/MAREAS.DAT", MessageAreaRecord::kSize),
            (std::vector<int>{1, 2, 3}));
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
  store.CloseUsers();
  store.CloseHistory();
  store.CloseMessageAreas();
  store.CloseFileAreas();
  store.OpenUsers();
  store.CloseUsers();
  store.CloseUsers();  // a second close is as harmless as the first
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
  EXPECT_EQ(std::vector<std::uint8_t>(store.config.data(), store.config.data() + TelegardConfig::kSize),
            original);
  EXPECT_EQ(store.config.dataDir(), "C:\\TG\\DATA\\");
  store.config.SetU8(5000, 0x5A);
  store.SaveTelegardConfig();
  std::vector<std::uint8_t> expected = original;
  expected[5000] = 0x5A;
  EXPECT_EQ(Read("TG/CONFIG.TG"), expected);
}

TEST_F(StoreTest, LongerConfigKeepsItsTail) {
  std::vector<std::uint8_t> original = PatternedConfig(2);
  original.push_back(0x99);  // and a stray byte after the second record
  WriteHostFile(Host("TG/CONFIG.TG"), original.data(), original.size());
  store.LoadTelegardConfig();
  EXPECT_EQ(store.config.U8(TelegardConfig::kSize - 1), original[TelegardConfig::kSize - 1]);
  store.config.SetU8(0, 0);
  store.SaveTelegardConfig();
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
  store.SaveTelegardConfig();
  EXPECT_EQ(Read("TG/CONFIG.TG").size(), TelegardConfig::kSize);
}

TEST_F(StoreTest, NetworkRecordReplacesRecord0Only) {
  std::fill_n(store.network_record.data(), NetworkRecord::kSize, 0x42);
  store.WriteNetworkRecord();
  EXPECT_EQ(RecordFills("TG/DATA/NETWORK.DAT", NetworkRecord::kSize), (std::vector<int>{0x42}));
  WriteNumbered("TG/DATA/NETWORK.DAT", NetworkRecord::kSize, 3);
  store.WriteNetworkRecord();
  EXPECT_EQ(RecordFills("TG/DATA/NETWORK.DAT", NetworkRecord::kSize),
            (std::vector<int>{0x42, 2, 3}));
}

TEST_F(StoreTest, DataDirectoryIsUsedAsStored) {
  // Without its final backslash the directory's name runs into the file's.
  store.config.SetText(2, 79, "C:\\TG\\DATA");
  store.OpenUsers();
  store.CloseUsers();
  EXPECT_TRUE(Exists("TG/DATAUSERS.DAT"));
  EXPECT_FALSE(Exists("TG/DATA/USERS.DAT"));
}

TEST_F(StoreTest, FileAreasAreCreatedEmptyAndAppended) {
  WriteNumbered("TG/DATA/FAREAS.DAT", FileAreaRecord::kSize, 4);
  store.CreateFileAreas();
  for (int fill : {7, 8}) {
    std::fill_n(store.file_area_record.data(), FileAreaRecord::kSize, fill);
    store.AppendFileAreaRecord();
  }
  store.CloseFileAreas();
  EXPECT_EQ(RecordFills("TG/DATA/FAREAS.DAT", FileAreaRecord::kSize), (std::vector<int>{7, 8}));
}

TEST_F(StoreTest, FileListBaseNameIsDirectoryThenName) {
  store.file_area_record.SetText(328, 40, "C:\\TG\\FILES\\");
  store.file_area_record.SetText(41, 8, "UTILS");
  EXPECT_EQ(store.FileListBaseName(), "C:\\TG\\FILES\\UTILS");
}

}  // namespace
}  // namespace korva
