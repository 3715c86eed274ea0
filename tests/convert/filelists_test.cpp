/*
 * Tests the conversion of Renegade file lists into Telegard's .FB entries and .FBE description
 * records, from single records up to a whole stage run. The first two groups of tests call
 * BuildFileEntry and BuildDescriptionChain on data in memory. ExtendedFileTest reads line groups
 * out of an EXTENDED.DAT written for the case, and FileListTest runs ConvertFileAreas over a board
 * and reads both output files back. Decode turns .FBE records into plain Description values, so
 * whole chains can be compared with ==. The fixtures write their input files and set
 * extended_lines_per_file before the stage runs, because the stage takes them from the board.
 */
#include "convert/filelists.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/fileareas_board.h"
#include "convert/stages.h"

namespace korva {
namespace {

using testing::FileAreaBoard;
using testing::MakeArea;
using testing::MakeEntry;
using testing::NumberIn;
using testing::SetField;
using testing::SignedIn;
using testing::TextIn;
namespace re = rg::file_entry;
namespace te = tg::file_entry;
namespace td = tg::description;

// A .FBE record as the tests read it.
struct Description {
  std::string name;
  // Holds one entry for each line slot of the record, empty slots included, so expected values
  // must spell out the trailing empty strings.
  std::vector<std::string> slots;
  // Number of the record that continues this description, counted over the .FBE file, or -1 in the
  // last record of a chain.
  std::int32_t next;
  bool operator==(const Description&) const = default;
};

Description Decode(const TelegardDescriptionRecord& r) {
  Description d{TextIn(r, td::kFileName), {}, r.nextRecord()};
  for (std::size_t slot = 0; slot < td::kLinesPerRecord; ++slot) {
    // The line slots lie next to each other, each as wide as the first, so slot n starts n widths
    // behind kFirstLine.
    d.slots.push_back(r.TextAt(td::kFirstLine.offset + td::kFirstLine.size * slot));
  }
  return d;
}

// Keeps the file order, so for a whole .FBE file the index in the result is the record number that
// next and the .FB entries refer to.
std::vector<Description> Decode(const std::vector<TelegardDescriptionRecord>& chain) {
  std::vector<Description> out;
  for (const auto& r : chain) out.push_back(Decode(r));
  return out;
}

// Found by googletest through the namespace of Description; a failed comparison then prints the
// texts and next numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Description& d) {
  os << "{" << d.name << ":";
  for (const auto& s : d.slots) os << " [" << s << "]";
  return os << " next " << d.next << "}";
}

// Every byte of the Telegard record, written out field by field.
TEST(FileEntryTest, EveryByteOfAnEntry) {
  RenegadeFileEntry source = MakeEntry({.name = "pkz204g.exe",
                                        .description = "PKZIP 2.04g - the archiver",
                                        .size = 202574,
                                        .date = 3800,
                                        .group = 3,
                                        .flags = 0x02,
                                        .downloads = 0x1234,
                                        .file_points = 0xBEEF,
                                        .uploader = "SYSOP"});
  // Bytes the conversion does not read.
  for (std::size_t offset = 0; offset < RenegadeFileEntry::kSize; ++offset) {
    // The filler differs from what the expected record holds at its unset bytes, so a conversion
    // that copied bytes from outside the named fields would fail the comparison below.
    if (!InsideAField(re::kFields, offset)) source.SetU8At(offset, 0x5A);
  }

  // Bytes that no SetField call below touches keep their default-constructed value, and the
  // comparison covers them too.
  TelegardFileEntry expected;
  SetField(expected, te::kFileName, "pkz204g.exe");
  SetField(expected, te::kDescription, "PKZIP 2.04g - the archiver");
  SetField(expected, te::kFileSize, 202574u);
  SetField(expected, te::kUploadDate, 801705600u);  // day 3800: 1995-05-29
  SetField(expected, te::kFileDate, 801705600u);
  SetField(expected, te::kFlags, 0x1Cu);  // 12, and bit 4 for source bit 1
  SetField(expected, te::kDownloads, 0x1234u);
  SetField(expected, te::kFilePoints, 0xBEEFu);
  SetField(expected, te::kUploader, "SYSOP");

  TelegardFileEntry target = BuildFileEntry(source);
  // Comparing byte by byte lets a failure name the offset, which a comparison of whole records
  // would not.
  for (std::size_t at = 0; at < TelegardFileEntry::kSize; ++at) {
    EXPECT_EQ(target.U8At(at), expected.U8At(at)) << "byte " << at;
  }
}

// For example 781 x 128 + 32 is 100000. The byte is added in full even from 128 up: 1 x 128 + 200
// is 328. The largest pair gives 65535 x 128 + 255 = 8388735, so the sum needs more than 16 bits.
TEST(FileEntryTest, SizeIs128TimesTheWordPlusTheByte) {
  struct Case {
    std::uint8_t part1;
    std::uint16_t part2;
    std::uint32_t size;
  };
  const std::vector<Case> cases = {
      {32, 781, 100000}, {0, 0, 0}, {127, 1, 255}, {200, 1, 328}, {255, 65535, 8388735},
  };
  for (const Case& c : cases) {
    RenegadeFileEntry source;
    SetField(source, re::kSizeRemainder, c.part1);
    SetField(source, re::kBlocks, c.part2);
    EXPECT_EQ(NumberIn(BuildFileEntry(source), te::kFileSize), c.size)
        << c.part2 << " " << int(c.part1);
  }
}

// The result is 473385600 + days x 86400. Day 19376 gives 2147472000, just under the signed 32-bit
// limit of 2147483647. Day 65535 gives 6135609600, which less 2^32 is 1840642304.
TEST(FileEntryTest, DateFromTheDayCountSince1985) {
  struct Case {
    std::uint16_t days;
    std::int32_t unix_time;
  };
  const std::vector<Case> cases = {
      {0, 473385600},       // 1985-01-01
      {1, 473472000},       // 1985-01-02
      {3800, 801705600},    // 1995-05-29
      {19376, 2147472000},  // 2038-01-19, the last day that fits
      {65535, 1840642304},  // wraps round in 32 bits
  };
  for (const Case& c : cases) {
    TelegardFileEntry target = BuildFileEntry(MakeEntry({.name = "A", .date = c.days}));
    // The one source day count fills both the upload date and the file date, so both are checked
    // against the same value.
    EXPECT_EQ(SignedIn(target, te::kUploadDate), c.unix_time) << c.days;
    EXPECT_EQ(SignedIn(target, te::kFileDate), c.unix_time) << c.days;
  }
}

// The target starts from 12. Source bit 0 takes 4 away, bit 1 adds 16 and bit 3 adds 32, so 0x0B
// gives 12 - 4 + 16 + 32 = 56. The other source bits change nothing, as 0xF4 and 0xFF show.
TEST(FileEntryTest, FlagBits) {
  struct Case {
    std::uint8_t source;
    std::uint8_t target;
  };
  const std::vector<Case> cases = {
      {0x00, 12}, {0x01, 8}, {0x02, 28}, {0x08, 44}, {0x0B, 56}, {0xF4, 12}, {0xFF, 56},
  };
  for (const Case& c : cases) {
    TelegardFileEntry target = BuildFileEntry(MakeEntry({.name = "A", .flags = c.source}));
    EXPECT_EQ(NumberIn(target, te::kFlags), c.target) << int(c.source);
  }
}

TEST(DescriptionChainTest, FiveLinesToARecordUpToTheFirstEmptyLine) {
  // Longer than a line slot holds: the last case expects the first 45 characters and no spill into
  // the next slot.
  const std::string l50(50, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // The record number the chain will start at in the .FBE file. Next numbers count on from it:
    // nine lines starting at 7 fill records 7 and 8, so the first one points to 8.
    std::int32_t first;
    std::vector<Description> chain;
  };
  // The first empty line ends the description even when text follows it. Exactly five lines make
  // one record, without an empty one behind it, while an empty first line still makes one record
  // with all slots empty.
  const std::vector<Case> cases = {
      {"four lines",
       {"one", "two", "three", "four"},
       0,
       {{"f", {"one", "two", "three", "four", ""}, -1}}},
      {"nine lines",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
       7,
       {{"f", {"1", "2", "3", "4", "5"}, 8}, {"f", {"6", "7", "8", "9", ""}, -1}}},
      {"six lines of nine",
       {"1", "2", "3", "4", "5", "6", "", "", ""},
       2,
       {{"f", {"1", "2", "3", "4", "5"}, 3}, {"f", {"6", "", "", "", ""}, -1}}},
      {"five lines of nine: one record",
       {"1", "2", "3", "4", "5", "", "7", "8", "9"},
       0,
       {{"f", {"1", "2", "3", "4", "5"}, -1}}},
      {"empty line 3", {"1", "2", "", "4"}, 0, {{"f", {"1", "2", "", "", ""}, -1}}},
      {"empty line 3 of nine",
       {"1", "2", "", "4", "5", "6", "7", "8", "9"},
       0,
       {{"f", {"1", "2", "", "", ""}, -1}}},
      {"empty first line", {"", "2", "3", "4"}, 4, {{"f", {"", "", "", "", ""}, -1}}},
      {"a 50-character line",
       {l50, "", "", ""},
       0,
       {{"f", {l50.substr(0, 45), "", "", "", ""}, -1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(BuildDescriptionChain("f", c.lines, c.first)), c.chain) << c.what;
  }
}

TEST(DescriptionChainTest, RecordBytesBehindTheNextNumberAreZero) {
  auto chain = BuildDescriptionChain("readme.txt", {"1", "2", "3", "4", "5", "6"}, 0);
  // Must stop the test on a wrong count, because chain[1] is read further down.
  ASSERT_EQ(chain.size(), 2u);
  for (const auto& r : chain) {
    for (std::size_t offset = td::kNextRecord.end(); offset < td::kRecordSize; ++offset) {
      EXPECT_EQ(r.U8At(offset), 0);
    }
    EXPECT_EQ(TextIn(r, td::kFileName), "readme.txt");
  }
  // Slot 2 of the second record is empty.
  EXPECT_EQ(chain[1].U8At(td::kFirstLine.offset + td::kFirstLine.size), 0);
}

// EXTENDED.DAT with `records` lines, line k reading "line k".
class ExtendedFileTest : public ::testing::Test {
 protected:
  // Each line carries its own index, so a test can tell which record a text came from. extra_bytes
  // appends the start of a further record that is never completed.
  File Extended(int records, int extra_bytes = 0) {
    std::vector<std::string> lines;
    for (int k = 0; k < records; ++k) lines.push_back("line " + std::to_string(k));
    board.WriteExtended(lines);
    if (extra_bytes > 0) {
      auto bytes = board.ReadFile(FileAreaBoard::kExtended);
      bytes.resize(bytes.size() + static_cast<std::size_t>(extra_bytes), 'x');
      board.WriteFile(FileAreaBoard::kExtended, bytes);
    }
    // Opened with the description line as record size, so Size() counts lines and not bytes, and
    // leaves out an incomplete one.
    return File::OpenRead(board.run.host, FileAreaBoard::kExtended, RenegadeDescriptionLine::kSize);
  }
  FileAreaBoard board;
};

TEST_F(ExtendedFileTest, GroupMustLieWhollyInsideTheFile) {
  struct Case {
    int lines_per_file;
    std::int32_t group;
    int records;
    std::optional<int> first_line;  // none: no description
  };
  const std::vector<Case> cases = {
      {4, 0, 8, 0},
      {4, 1, 8, 4},
      {4, 2, 8, std::nullopt},  // wholly beyond the end
      {4, 1, 7, std::nullopt},  // partly beyond the end
      {9, 1, 18, 9},
      {9, 1, 17, std::nullopt},
      {4, -1, 8, std::nullopt},  // no description
      {4, -2, 8, std::nullopt},
      {4, INT32_MIN, 8, std::nullopt},
      // Group numbers whose line number wraps round in 32 bits to a group
      // inside the file: 4 x 2^30 is 2^32, 9 x 477218589 is 2^32 + 5.
      {4, 1 << 30, 8, std::nullopt},
      {4, INT32_MAX, 8, std::nullopt},
      {9, 477218589, 18, std::nullopt},
  };
  for (const Case& c : cases) {
    File extended = Extended(c.records);
    auto lines = ReadExtendedDescription(extended, extended.Size(), c.lines_per_file, c.group);
    // Ends the test if only one side has a value, since the lines below dereference both
    // optionals.
    ASSERT_EQ(lines.has_value(), c.first_line.has_value()) << c.group << " of " << c.records;
    if (!lines) continue;
    ASSERT_EQ(lines->size(), static_cast<std::size_t>(c.lines_per_file));
    for (int k = 0; k < c.lines_per_file; ++k) {
      EXPECT_EQ((*lines)[static_cast<std::size_t>(k)], "line " + std::to_string(*c.first_line + k));
    }
  }
}

TEST_F(ExtendedFileTest, PartialRecordAtTheEndIsNoLine) {
  File extended = Extended(8, 30);
  ASSERT_EQ(extended.Size(), 8);
  EXPECT_FALSE(ReadExtendedDescription(extended, extended.Size(), 4, 2).has_value());
  EXPECT_TRUE(ReadExtendedDescription(extended, extended.Size(), 4, 1).has_value());
}

// One area, its list in the data directory, converted by the file area stage.
class FileListTest : public ::testing::Test {
 protected:
  // Puts one area on the board whose file name UPLOADS gives the list UPLOADS.DIR and the outputs
  // UPLOADS.FB and UPLOADS.FBE, then runs the stage. lines_per_file is the group size in
  // EXTENDED.DAT, so extended should hold that many strings for each whole group.
  void Convert(std::uint8_t lines_per_file, const std::vector<std::string>& extended,
               const std::vector<RenegadeFileEntry>& entries) {
    board.run.extended_lines_per_file = lines_per_file;
    board.WriteAreas({MakeArea({.name = "Uploads", .file_name = "UPLOADS"})});
    board.WriteExtended(extended);
    board.WriteAll("C:\\RG\\DATA\\UPLOADS.DIR", entries);
    ConvertFileAreas(board.run);
  }
  std::vector<TelegardFileEntry> Entries() const {
    return board.ReadRecords<TelegardFileEntry>("C:\\TG\\FILES\\UPLOADS.FB");
  }
  std::vector<Description> Descriptions() const {
    return Decode(board.ReadRecords<TelegardDescriptionRecord>("C:\\TG\\FILES\\UPLOADS.FBE"));
  }
  FileAreaBoard board;
};

TEST_F(FileListTest, FiveLineDescriptions) {
  Convert(4,
          {"a1", "", "a3", "a4",     // group 0: line 2 empty, only line 1 kept
           "b1", "b2", "b3", "b4"},  // group 1
          {MakeEntry({.name = "a.zip", .group = 0}), MakeEntry({.name = "none.zip"}),
           MakeEntry({.name = "b.zip", .group = 1}), MakeEntry({.name = "far.zip", .group = 2})});
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(TextIn(entries[0], te::kFileName), "a.zip");
  // A first record of 0 does not tell whether a file has a description: the first described file
  // and files without one share it. The .FBE contents and the warnings settle which case it is.
  EXPECT_EQ(entries[0].firstDescriptionRecord(), 0);
  EXPECT_EQ(entries[1].firstDescriptionRecord(), 0);  // no description: 0, like the first
  EXPECT_EQ(entries[2].firstDescriptionRecord(), 1);
  EXPECT_EQ(entries[3].firstDescriptionRecord(), 0);  // its group lies beyond EXTENDED.DAT
  EXPECT_EQ(Descriptions(), (std::vector<Description>{
                                {"a.zip", {"a1", "", "", "", ""}, -1},
                                {"b.zip", {"b1", "b2", "b3", "b4", ""}, -1},
                            }));
  // A file without a description is as it stood; one whose description is
  // lost is a warning.
  EXPECT_EQ(board.run.report.warnings,
            std::vector<std::string>{"UPLOADS: 1 of 4 files listed without their extended "
                                     "description, which lies beyond the end of "
                                     "C:\\RG\\DATA\\EXTENDED.DAT"});
}

TEST_F(FileListTest, TenLineDescriptionsChainTheirRecords) {
  std::vector<std::string> extended = {
      "a1", "a2", "a3", "a4", "a5", "a6", "",   "a8", "a9",  // group 0: six lines
      "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9",  // group 1: nine lines
      "",   "c2", "c3", "",   "",   "",   "",   "",   "",    // group 2: first line empty
      "d1", "d2", "",   "d4", "d5", "d6", "d7", "d8", "d9",  // group 3: two lines
  };
  Convert(9, extended,
          {MakeEntry({.name = "a.zip", .group = 0}), MakeEntry({.name = "none.zip", .group = -1}),
           MakeEntry({.name = "b.zip", .group = 1}), MakeEntry({.name = "c.zip", .group = 2}),
           MakeEntry({.name = "d.zip", .group = 3})});
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].firstDescriptionRecord(), 0);
  EXPECT_EQ(entries[1].firstDescriptionRecord(), 0);
  EXPECT_EQ(entries[2].firstDescriptionRecord(), 2);
  EXPECT_EQ(entries[3].firstDescriptionRecord(), 4);
  EXPECT_EQ(entries[4].firstDescriptionRecord(), 5);
  EXPECT_EQ(Descriptions(), (std::vector<Description>{
                                {"a.zip", {"a1", "a2", "a3", "a4", "a5"}, 1},
                                {"a.zip", {"a6", "", "", "", ""}, -1},
                                {"b.zip", {"b1", "b2", "b3", "b4", "b5"}, 3},
                                {"b.zip", {"b6", "b7", "b8", "b9", ""}, -1},
                                {"c.zip", {"", "", "", "", ""}, -1},
                                {"d.zip", {"d1", "d2", "", "", ""}, -1},
                            }));
}

TEST_F(FileListTest, PartialRecordsAtTheEndOfRenegadeFilesAreIgnored) {
  board.run.extended_lines_per_file = 4;
  board.WriteAreas({MakeArea({.name = "Uploads", .file_name = "UPLOADS"})});
  board.WriteExtended({"a1", "a2", "a3", "a4", "b1", "b2"});  // group 1 is cut short
  // Built as raw bytes because the list has to end in the middle of a record, which whole entries
  // cannot express.
  std::vector<std::uint8_t> list;
  for (const auto& e :
       {MakeEntry({.name = "a.zip", .group = 0}), MakeEntry({.name = "b.zip", .group = 1})}) {
    list.insert(list.end(), e.data(), e.data() + e.size());
  }
  list.resize(list.size() + 100, 0x41);  // most of a third record
  board.WriteFile("C:\\RG\\DATA\\UPLOADS.DIR", list);
  ConvertFileAreas(board.run);

  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(TextIn(entries[1], te::kFileName), "b.zip");
  EXPECT_EQ(entries[1].firstDescriptionRecord(), 0);
  EXPECT_EQ(Descriptions().size(), 1u);
  // The total counts whole records only, so the 100 trailing bytes do not appear as a third file.
  EXPECT_EQ(board.WindowRow(5), "File #    [    2/2    ]   File Name [b.zip       ]");
  EXPECT_EQ(board.run.report.warnings,
            (std::vector<std::string>{
                "UPLOADS: C:\\RG\\DATA\\UPLOADS.DIR ends in a partial record: 100 of its 146 "
                "bytes after 2 whole records, left out",
                "UPLOADS: 1 of 2 files listed without their extended description, which lies "
                "beyond the end of C:\\RG\\DATA\\EXTENDED.DAT"}));
}

// Both outputs exist beforehand with old content, which would show in the sizes below if it were
// kept. EXTENDED.DAT has no lines here, so the file's group 0 cannot be read and the .FBE file
// ends up empty.
TEST_F(FileListTest, ListsAreReplaced) {
  board.WriteFile("C:\\TG\\FILES\\UPLOADS.FB", std::vector<std::uint8_t>(145 * 3, 0xEE));
  board.WriteFile("C:\\TG\\FILES\\UPLOADS.FBE", std::vector<std::uint8_t>(257 * 3, 0xEE));
  Convert(4, {}, {MakeEntry({.name = "a.zip", .group = 0})});
  EXPECT_EQ(Entries().size(), 1u);
  EXPECT_EQ(board.ReadFile("C:\\TG\\FILES\\UPLOADS.FBE").size(), 0u);
}

}  // namespace
}  // namespace korva
