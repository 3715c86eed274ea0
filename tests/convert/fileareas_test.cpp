/*
 * Checks the conversion of Renegade file areas to Telegard ones at two levels. The record tests
 * turn one source record into a target record in memory and compare its fields, flags and
 * 40-character cuts. The stage tests first write FBASES.DAT, EXTENDED.DAT and the .DIR lists to a
 * board's drive, then run ConvertFileAreas and look at the files, the report and the screen it
 * leaves. The last tests use 300 areas to show that several threads give the same result as one,
 * and that a missing list stops the stage at its own area.
 */
#include "convert/fileareas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/fileareas_board.h"
#include "convert/stages.h"
#include "platform/host/error.h"

namespace korva {
namespace {

using testing::AreaFields;
using testing::FileAreaBoard;
using testing::MakeArea;
using testing::MakeEntry;
using testing::SetField;
namespace ra = rg::file_area;
namespace ta = tg::file_area;
namespace tc = tg::config;

// Takes both configurations and the colour scheme from the board, so a record test depends on the
// same archiver table and colours that a stage run would use.
FileAreaRecord Build(const FileAreaBoard& board, const RenegadeFileAreaRecord& source) {
  return BuildFileAreaRecord(source, board.run.renegade_config, board.run.telegard.config(),
                             board.run.colour_scheme);
}

// Every byte of the Telegard record, written out field by field.
TEST(FileAreaRecordTest, EveryByteOfAnArea) {
  FileAreaBoard board;
  RenegadeFileAreaRecord source = MakeArea({.name = "^3Games ^5%BN",
                                            .file_name = "GAMES",
                                            .directory = "C:\\RG\\FILES\\GAMES\\",
                                            .archiver = 2,
                                            .flags = 0x3F,
                                            .access = "DSL20",
                                            .upload_access = "UL5",
                                            .download_access = "VAL"});
  // Bytes the conversion does not read.
  for (std::size_t offset = 0; offset < RenegadeFileAreaRecord::kSize; ++offset) {
    // Sets bits in the bytes that belong to no known field. If the conversion copied such a byte
    // across, the comparison at the end would show it at its offset in the target.
    if (!InsideAField(ra::kFields, offset)) {
      source.SetU8At(offset, static_cast<std::uint8_t>(source.U8At(offset) | 0xA5));
    }
  }
  source.SetText(ra::kAreaName.offset, ra::kAreaName.capacity(), "^3Games ^5%BN");

  // Fields not set below keep the value of a fresh record, so the test also fails when the
  // conversion writes somewhere it is not expected to.
  FileAreaRecord expected;
  // ^3 and ^5 become the scheme's bytes 0x0B and 0x0A in hex, and the MCI code %BN becomes ~SA.
  SetField(expected, ta::kAreaName, "`0BGames `0A~SA");
  SetField(expected, ta::kFileName, "GAMES");
  SetField(expected, ta::kAreaDirectory, "C:\\RG\\FILES\\GAMES\\");
  SetField(expected, ta::kArchiverExtension, "ARJ");
  // Bits 0, 1, 3 (source 5) and 4 (source 4); source bit 2 dropped.
  SetField(expected, ta::kFlags, 0x1Bu);
  SetField(expected, ta::kSysopAccess, "s255xL");
  SetField(expected, ta::kAccess, "DSL20");
  SetField(expected, ta::kListAccess, "s255xL");
  SetField(expected, ta::kUploadAccess, "UL5");
  SetField(expected, ta::kDownloadAccess, "VAL");
  // Bit 2: the list lies in the area's directory.
  SetField(expected, ta::kFileListDirectory, "C:\\RG\\FILES\\GAMES\\");

  FileAreaRecord target = Build(board, source);
  for (std::size_t at = 0; at < FileAreaRecord::kSize; ++at) {
    // Compared byte by byte rather than as a whole, so that a failure names the offset and the
    // field can be looked up.
    EXPECT_EQ(target.U8At(at), expected.U8At(at)) << "byte " << at;
  }
}

TEST(FileAreaRecordTest, NameGoesThroughColoursThenMciCodesCutAfterEach) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The sources are at most 40 characters long, so whatever is lost in the last three rows is lost
  // to the growth of a code. In the first of them 38 letters and a three-character colour code
  // make 41, and the cut to 40 takes the final hex digit.
  const std::vector<Case> cases = {
      {"^3Games ^5%BN", "`0BGames `0A~SA"},
      {"%LO's ^1Files", "~UA's `0EFiles"},
      {"100%", "100%"},
      {"", ""},
      // The colour code lengthens the name by one: its last character goes.
      {std::string(38, 'A') + "^3", std::string(38, 'A') + "`0"},
      // The MCI code lengthens it by two: "~EL15~TG" loses "TG".
      {std::string(34, 'B') + "%AB#15", std::string(34, 'B') + "~EL15~"},
      // The first cut leaves "%B" at the end, too short to be an MCI code.
      {std::string(35, 'C') + "^1%BN", std::string(35, 'C') + "`0E%B"},
  };
  FileAreaBoard board;
  for (const Case& c : cases) {
    FileAreaRecord target = Build(board, MakeArea({.name = c.name}));
    EXPECT_EQ(target.Text(ta::kAreaName.offset), c.expected) << c.name;
  }
}

TEST(FileAreaRecordTest, ArchiverExtension) {
  struct Case {
    int archiver;
    std::string extension;
  };
  // Renegade leaves the archiver at 0 for an area that has none; such an
  // area, and any number beyond the table, gets no extension.
  const std::vector<Case> cases = {{0, ""},    {1, "ZIP"}, {2, "ARJ"}, {5, "PAK"},
                                   {8, "SQZ"}, {9, ""},    {255, ""}};
  // The number is one-based: 5 picks the fifth extension, PAK. 0 and 9 lie just outside the table
  // on either side, and 255 is the largest value the byte can hold.
  FileAreaBoard board;
  for (const Case& c : cases) {
    FileAreaRecord target =
        Build(board, MakeArea({.name = "A", .archiver = static_cast<std::uint8_t>(c.archiver)}));
    EXPECT_EQ(target.Text(ta::kArchiverExtension.offset), c.extension) << c.archiver;
    // The text starts one byte past the field's offset, so this is the byte right after it: offset
    // + 4 for ZIP, offset + 1 for no extension. It must be 0, with nothing left over from the
    // archiver table.
    EXPECT_EQ(target.U8At(ta::kArchiverExtension.offset + 1 + c.extension.size()), 0) << c.archiver;
  }
}

TEST(FileAreaRecordTest, FlagBits) {
  struct Case {
    std::uint8_t source;
    std::uint8_t target;
  };
  // One row for each source bit, so a wrong mapping points at its bit. Only bit 5 moves, from 0x20
  // to 0x08; bit 2 gives no target bit because it decides where the file list lies. 0xFF then
  // shows that the bits do not disturb one another: 0x01 + 0x02 + 0x10 + 0x08 = 0x1B.
  const std::vector<Case> cases = {
      {0x00, 0x00}, {0x01, 0x01}, {0x02, 0x02}, {0x04, 0x00}, {0x08, 0x00},
      {0x10, 0x10}, {0x20, 0x08}, {0x40, 0x00}, {0x80, 0x00}, {0xFF, 0x1B},
  };
  FileAreaBoard board;
  for (const Case& c : cases) {
    FileAreaRecord target = Build(board, MakeArea({.name = "A", .flags = c.source}));
    EXPECT_EQ(target.U8(ta::kFlags.offset), c.target) << int(c.source);
  }
}

TEST(FileAreaRecordTest, FileListDirectory) {
  FileAreaBoard board;
  const std::string long_directory = "C:\\RG\\FILES\\SOME\\VERY\\DEEP\\TREE\\OF\\UPLOADS\\";
  ASSERT_GT(long_directory.size(), 40u);
  struct Case {
    std::uint8_t flags;
    std::string directory;
    std::string list_directory;
  };
  // 0xFB is every bit except bit 2, which shows that no other flag moves the list to the area's
  // directory. The long directory has 43 characters and is cut within its last part, to end in
  // UPLOA.
  const std::vector<Case> cases = {
      {0x00, "C:\\RG\\FILES\\UTILS\\", FileAreaBoard::kTelegardFileLists},
      {0x04, "C:\\RG\\FILES\\UTILS\\", "C:\\RG\\FILES\\UTILS\\"},
      {0xFB, "C:\\RG\\FILES\\UTILS\\", FileAreaBoard::kTelegardFileLists},
      {0x04, long_directory, long_directory.substr(0, 40)},
  };
  for (const Case& c : cases) {
    RenegadeFileAreaRecord source = MakeArea({.name = "A", .file_name = "UTILS"});
    // MakeArea limits the directory to 40 characters, so the whole text is written here with a
    // larger limit. Otherwise the cut under test would already have happened in the source.
    source.SetText(ra::kAreaDirectory.offset, 100, c.directory);
    source.SetU8(ra::kFlags.offset, c.flags);
    const FileAreaRecord area = Build(board, source);
    EXPECT_EQ(area.Text(ta::kFileListDirectory.offset), c.list_directory);
    EXPECT_EQ(area.Text(ta::kAreaDirectory.offset), c.directory.substr(0, 40));
    // The base name is the directory and file name joined with no separator added. For the long
    // directory it therefore ends in UPLOAUTILS, which is why a cut directory sends the list
    // elsewhere.
    EXPECT_EQ(FileListBaseName(area), c.list_directory + "UTILS");
  }
}

TEST(FileAreaRecordTest, DirectoriesThatTheCutSendsElsewhereAreFound) {
  FileAreaBoard board;
  const std::string deep = "C:\\RG\\FILES\\SOME\\VERY\\DEEP\\TREE\\OF\\UPLOADS\\";
  // 40 characters of a directory, then separators that change nothing.
  const std::string padded = "C:\\RG\\FILES\\" + std::string(27, 'A') + "\\\\\\\\";
  ASSERT_EQ(padded.size(), 43u);
  // 41 characters long, so the cut takes just the closing backslash. That is enough to count as
  // another directory, since a file name would then be joined directly to BOARD.
  const std::string long_list_path = "C:\\TG\\FILES\\LISTS\\OF\\EVERY\\AREA\\ON\\BOARD\\";
  struct Case {
    std::uint8_t flags;
    std::string directory;
    std::string file_list_path;
    std::vector<std::string> cut;  // what is cut to another directory
  };
  // The file list path matters only while flag bit 2 is clear. The last row pairs the long path
  // with an area that keeps its own list, and so expects no cut; the second row reports the one
  // long directory twice, once for each use.
  const std::vector<Case> cases = {
      {0x04, "C:\\RG\\FILES\\UTILS\\", FileAreaBoard::kTelegardFileLists, {}},
      {0x04, deep, FileAreaBoard::kTelegardFileLists, {"area directory", "file list directory"}},
      {0x00, deep, FileAreaBoard::kTelegardFileLists, {"area directory"}},
      {0x00, "C:\\RG\\FILES\\UTILS\\", long_list_path, {"file list directory"}},
      {0x04, padded, long_list_path, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + " " + c.file_list_path);
    RenegadeFileAreaRecord source = MakeArea({.name = "A", .file_name = "UTILS"});
    source.SetText(ra::kAreaDirectory.offset, 100, c.directory);
    source.SetU8(ra::kFlags.offset, c.flags);
    // Works on a copy, so the path of one case does not carry over into the next.
    TelegardConfig config = board.run.telegard.config();
    config.SetText(tc::kFileListPath.offset, tc::kFileListPath.capacity(), c.file_list_path);
    std::vector<std::string> cut;
    // The order of the results is part of the expectation: the area directory comes before the
    // file list directory.
    for (const DirectoryCut& d : FileAreaDirectoryCuts(board.run.host, source, config)) {
      cut.push_back(d.what);
      EXPECT_EQ(d.cut, d.whole.substr(0, 40));
    }
    EXPECT_EQ(cut, c.cut);
  }
}

// The name as row 3 shows it: 40 columns, then the blank before the "]".
std::string NameField(const std::string& name) {
  // Takes names of up to 41 characters; a longer one would wrap the unsigned subtraction into a
  // huge count. "Empty" has 5 characters and gets 36 blanks.
  return name + std::string(41 - name.size(), ' ');
}

// A board with three areas: one whose list lies in the data directory, one
// whose list lies in its own directory, and one without files.
class FileAreaStageTest : public ::testing::Test {
 protected:
  // The file lists have to lie where the flags say: UTILS.DIR in its area's directory because of
  // flag 0x04, the other two in Renegade's data directory.
  void SetUp() override {
    board.WriteAreas({
        MakeArea({.name = "^1New ^2Uploads", .file_name = "NEWUP", .flags = 0x01}),
        MakeArea({.name = "Utilities %BN",
                  .file_name = "UTILS",
                  .directory = "C:\\RG\\FILES\\UTILS\\",
                  .archiver = 3,
                  .flags = 0x04}),
        MakeArea({.name = "Empty", .file_name = "EMPTY", .archiver = 0}),
    });
    // These four lines are group 0, which pkz204g.exe refers to. arj241.exe keeps the default
    // group of -1, so the NEWUP list has one file with extended lines and one without.
    board.WriteExtended({"line one", "", "", ""});
    board.WriteAll("C:\\RG\\DATA\\NEWUP.DIR",
                   std::vector{MakeEntry({.name = "pkz204g.exe", .group = 0}),
                               MakeEntry({.name = "arj241.exe"})});
    board.WriteAll("C:\\RG\\FILES\\UTILS\\UTILS.DIR", std::vector{MakeEntry({.name = "4dos.zip"})});
    board.WriteAll("C:\\RG\\DATA\\EMPTY.DIR", std::vector<RenegadeFileEntry>{});
  }

  FileAreaBoard board;
};

TEST_F(FileAreaStageTest, RebuildsFareasAndConvertsEveryList) {
  // An older FAREAS.DAT with more areas than Renegade has.
  board.WriteFile(FileAreaBoard::kFareas, std::vector<std::uint8_t>(411 * 5, 0xEE));
  ConvertFileAreas(board.run);

  auto areas = board.ReadRecords<FileAreaRecord::kSize>(FileAreaBoard::kFareas);
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0].Text(ta::kAreaName.offset), "`0ENew `1FUploads");
  EXPECT_EQ(areas[0].Text(ta::kFileListDirectory.offset), "C:\\TG\\FILES\\");
  EXPECT_EQ(areas[1].Text(ta::kAreaName.offset), "Utilities ~SA");
  EXPECT_EQ(areas[1].Text(ta::kArchiverExtension.offset), "LZH");
  EXPECT_EQ(areas[1].Text(ta::kFileListDirectory.offset), "C:\\RG\\FILES\\UTILS\\");
  EXPECT_EQ(areas[2].Text(ta::kArchiverExtension.offset), "");

  EXPECT_EQ(board.ReadFile("C:\\TG\\FILES\\NEWUP.FB").size(), 2u * TelegardFileEntry::kSize);
  EXPECT_EQ(board.ReadFile("C:\\TG\\FILES\\NEWUP.FBE").size(), 257u);
  // One entry of 145 bytes. Its extended file is created as well, though the entry has no lines to
  // put in it.
  EXPECT_EQ(board.ReadFile("C:\\RG\\FILES\\UTILS\\UTILS.FB").size(), 145u);
  EXPECT_EQ(board.ReadFile("C:\\RG\\FILES\\UTILS\\UTILS.FBE").size(), 0u);
  // The list must not also appear in Telegard's own list directory.
  EXPECT_FALSE(board.Exists("C:\\TG\\FILES\\UTILS.FB"));
  ASSERT_TRUE(board.Exists("C:\\TG\\FILES\\EMPTY.FB"));
  EXPECT_EQ(board.ReadFile("C:\\TG\\FILES\\EMPTY.FB").size(), 0u);
  EXPECT_EQ(board.ReadFile("C:\\TG\\FILES\\EMPTY.FBE").size(), 0u);
}

TEST_F(FileAreaStageTest, TheReportNamesAnAreaWhoseListDirectoryIsCut) {
  TelegardConfig config = board.run.telegard.config();
  config.SetText(tc::kFileListPath.offset, tc::kFileListPath.capacity(),
                 "C:\\TG\\FILES\\LISTS\\OF\\EVERY\\AREA\\ON\\BOARD\\");
  // The changed copy has to be handed back, or the stage would still see the old path.
  board.run.telegard.SetTelegardConfig(config);
  // Created down to ON and no further, because the cut path makes BOARD the start of a file name:
  // the first list becomes BOARDNEWUP inside ON.
  std::filesystem::create_directories(board.Host("C:\\TG\\FILES\\") + "LISTS/OF/EVERY/AREA/ON");
  ConvertFileAreas(board.run);
  std::vector<std::string> lines;
  // The stage's report may hold other lines too, so those that begin with "area " are picked out
  // before they are counted.
  for (const std::string& line : board.run.report.stages.back().lines) {
    if (line.rfind("area ", 0) == 0) lines.push_back(line);
  }
  // The two areas that keep their lists with Telegard's; not the one with its own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "area 1 (NEWUP): its file list directory "
            "C:\\TG\\FILES\\LISTS\\OF\\EVERY\\AREA\\ON\\BOARD\\ is cut to "
            "C:\\TG\\FILES\\LISTS\\OF\\EVERY\\AREA\\ON\\BOARD, another directory: Telegard keeps "
            "40 characters");
  // Area 3, not 2: the report counts areas by their place in FBASES.DAT, including those that have
  // nothing to report.
  EXPECT_EQ(lines[1].rfind("area 3 (EMPTY): its file list directory", 0), 0u);
}

TEST_F(FileAreaStageTest, ProgressScreenShowsTheLastArea) {
  ConvertFileAreas(board.run);
  EXPECT_EQ(board.WindowRow(1), "Processing: Converting file areas");
  EXPECT_EQ(board.WindowRow(2), "");
  EXPECT_EQ(board.WindowRow(3), "Area      [" + NameField("Empty") + "]");
  EXPECT_EQ(board.WindowRow(4), "Area #    [    3/3    ]   File      [EMPTY   ]");
  // The empty area shows no file: row 5 keeps the last file of the area before.
  EXPECT_EQ(board.WindowRow(5), "File #    [    1/1    ]   File Name [4dos.zip    ]");

  const Screen& screen = board.console.screen();
  // At takes a screen row, whereas WindowRow counts from 1 within the window. Window row 3 is
  // therefore top + 2. Columns count from 1: the label and its blanks fill 10, the bracket is
  // column 11 and the name starts at 12.
  const int top = screen.window_top();
  EXPECT_EQ(screen.At(1, top).attr, 3);        // "Processing:"
  EXPECT_EQ(screen.At(13, top).attr, 11);      // "Converting file areas"
  EXPECT_EQ(screen.At(1, top + 2).attr, 7);    // "Area"
  EXPECT_EQ(screen.At(11, top + 2).attr, 8);   // "["
  EXPECT_EQ(screen.At(12, top + 2).attr, 15);  // the name
  EXPECT_EQ(screen.At(16, top + 3).attr, 15);  // the area number
  EXPECT_EQ(screen.At(17, top + 3).attr, 7);   // "/"
  EXPECT_EQ(screen.At(18, top + 3).attr, 15);  // the count
  EXPECT_EQ(screen.At(38, top + 3).attr, 15);  // the file name
  EXPECT_EQ(screen.At(50, top + 4).attr, 8);   // the closing "]" of the file name
}

TEST_F(FileAreaStageTest, AreaNameOnScreenHasNoColourCodes) {
  // Replaces the three areas with one, whose name mixes both kinds of colour code, ^ with one
  // digit and | with two. NEWUP.DIR from SetUp serves as its list.
  board.WriteAreas({MakeArea({.name = "^1New ^2Uploads |12now", .file_name = "NEWUP"})});
  ConvertFileAreas(board.run);
  EXPECT_EQ(board.WindowRow(3), "Area      [" + NameField("New Uploads now") + "]");
  EXPECT_EQ(board.WindowRow(4), "Area #    [    1/1    ]   File      [NEWUP   ]");
}

TEST_F(FileAreaStageTest, EmptyFbasesLeavesAnEmptyFareas) {
  board.WriteFile(FileAreaBoard::kFareas, std::vector<std::uint8_t>(411 * 2, 0xEE));
  // The lists from SetUp are still on the drive, so the missing NEWUP.FB shows that the stage goes
  // by the area records and not by the .DIR files it could find.
  board.WriteAreas({});
  ConvertFileAreas(board.run);
  ASSERT_TRUE(board.Exists(FileAreaBoard::kFareas));
  EXPECT_EQ(board.ReadFile(FileAreaBoard::kFareas).size(), 0u);
  EXPECT_FALSE(board.Exists("C:\\TG\\FILES\\NEWUP.FB"));
}

TEST_F(FileAreaStageTest, MissingFilesStopTheRun) {
  struct Case {
    std::string missing;
    std::size_t fareas_bytes;
  };
  // The size left in FAREAS.DAT tells how far the stage came. It starts as one old record:
  // untouched it keeps that size, and with UTILS.DIR gone it holds the new records of areas 1 and
  // 2.
  const std::vector<Case> cases = {
      {FileAreaBoard::kFbases, FileAreaRecord::kSize},  // before FAREAS.DAT is touched
      {FileAreaBoard::kExtended, 0},                    // FAREAS.DAT already emptied
      {"C:\\RG\\FILES\\UTILS\\UTILS.DIR", 2 * FileAreaRecord::kSize},  // its area already written
  };
  for (const Case& c : cases) {
    // Puts back the file that the case before removed, so that a single file is missing each time.
    FileAreaStageTest::SetUp();
    board.WriteFile(FileAreaBoard::kFareas, std::vector<std::uint8_t>(411, 0xEE));
    std::filesystem::remove(board.Host(c.missing));
    try {
      ConvertFileAreas(board.run);
      ADD_FAILURE() << c.missing << " is missing, yet the stage ended";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), kFileNotFound) << c.missing;
    }
    // The exception left the stage midway, so the file is closed here before its size is read from
    // the drive.
    board.run.telegard.CloseFileAreas();
    EXPECT_EQ(board.ReadFile(FileAreaBoard::kFareas).size(), c.fareas_bytes) << c.missing;
  }
  // The area whose list is missing has its record, but no .FB.
  EXPECT_FALSE(board.Exists("C:\\RG\\FILES\\UTILS\\UTILS.FB"));
}

// A board of many areas whose lists are converted on several threads: some
// keep their lists in their own directories, two share a list (in
// another case), one area is empty, most files have descriptions.
class ManyAreasTest : public ::testing::Test {
 protected:
  static constexpr int kAreas = 300;  // more than one batch of areas

  // Static and given its board, so that one test can fill two boards with the same content. The
  // content depends on the area and file numbers alone, which makes the results comparable.
  static void MakeBoard(FileAreaBoard& board) {
    std::filesystem::create_directories(board.Host("C:\\RG\\") + "FILES/OWN");
    std::vector<RenegadeFileAreaRecord> areas;
    std::vector<std::string> lines;
    for (int i = 0; i < kAreas; ++i) {
      std::string name = "A" + std::to_string(i);
      bool own = i % 5 == 0;
      std::string directory = own ? "C:\\RG\\FILES\\OWN\\" : "C:\\RG\\FILES\\";
      // Both areas lead to the same Telegard list, since DOS names ignore case, but they read
      // different sources: A3.DIR in Renegade's data directory and a3.DIR beside the target. The
      // order in which the two are converted thus shows in the result.
      if (i == 7) {
        // The Telegard list of area 3 in another case, from a list of its own.
        name = "a3";
        own = true;
        directory = FileAreaBoard::kTelegardFileLists;
      }
      areas.push_back(MakeArea({.name = "Area ^" + std::to_string(i % 10) + name,
                                .file_name = name,
                                .directory = directory,
                                .flags = static_cast<std::uint8_t>(own ? 4 : 0)}));
      std::vector<RenegadeFileEntry> entries;
      // Area 3's list is long, so that area 7's starts while it is converted.
      const int files = i == 3 ? 5000 : i == 11 ? 0 : i % 4 + 1;
      for (int f = 0; f < files; ++f) {
        const auto group = static_cast<std::int32_t>(lines.size() / 4);
        const bool described = f < 4 && (i + f) % 3 != 0;
        entries.push_back(MakeEntry({.name = name + "_" + std::to_string(f) + ".ZIP",
                                     .description = "File " + std::to_string(f),
                                     .size = static_cast<std::uint32_t>(1000 * i + f),
                                     .group = described ? group : -1}));
        if (described) {
          for (int l = 0; l < 4; ++l)
            lines.push_back(l <= f ? "Line " + std::to_string(l) + " of " + name : "");
        }
      }
      board.WriteAll((own ? directory : std::string(FileAreaBoard::kRenegadeData)) + name + ".DIR",
                     entries);
    }
    // Written after the loop, because the areas and the extended lines of the whole board are
    // gathered there first.
    board.WriteAreas(areas);
    board.WriteExtended(lines);
  }

  // Every file of the board's drive, by path, with its bytes.
  static std::map<std::string, std::vector<std::uint8_t>> Files(const FileAreaBoard& board) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root())) {
      if (!entry.is_regular_file()) continue;
      // The root is taken off the path, because each board has its own and the maps of two boards
      // could otherwise not be equal.
      const std::string path = entry.path().string().substr(board.root().size());
      files[path] = korva::testing::ReadHostFile(entry.path().string());
    }
    return files;
  }
};

TEST_F(ManyAreasTest, ListsConvertedBesideEachOtherAreThoseConvertedInTurn) {
  FileAreaBoard in_turn, beside;
  // One thread gives the reference result, and the run on four must match it in files, report,
  // screen text and cursor. No expected values are written out, so the test stays valid when the
  // board's content changes.
  in_turn.run.host.settings.threads = 1;
  beside.run.host.settings.threads = 4;
  for (FileAreaBoard* board : {&in_turn, &beside}) {
    MakeBoard(*board);
    ConvertFileAreas(board->run);
  }
  // Comparing the maps also catches a file that exists on just one of the boards.
  EXPECT_EQ(Files(beside), Files(in_turn));
  EXPECT_EQ(beside.run.report.stages.back().lines, in_turn.run.report.stages.back().lines);
  for (int row = 1; row <= 19; ++row) EXPECT_EQ(beside.WindowRow(row), in_turn.WindowRow(row));
  EXPECT_EQ(beside.console.screen().cursor_column(), in_turn.console.screen().cursor_column());
  EXPECT_EQ(beside.console.screen().cursor_row(), in_turn.console.screen().cursor_row());
}

TEST_F(ManyAreasTest, AMissingListStopsTheStageAtItsAreaWithNothingOfALaterOneWritten) {
  FileAreaBoard board;
  board.run.host.settings.threads = 4;
  MakeBoard(board);
  // 42 is not a multiple of 5, so this area's list lies in Renegade's data directory.
  std::filesystem::remove(board.Host("C:\\RG\\DATA\\A42.DIR"));
  try {
    ConvertFileAreas(board.run);
    ADD_FAILURE() << "A42.DIR is missing, yet the stage ended";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kFileNotFound);
  }
  board.run.telegard.CloseFileAreas();
  // Areas 0 to 42 make 43 records: an area's record is written before its list is read, so the
  // failing area has one. Records of later areas must not follow, even if another thread was
  // already at work on their lists.
  EXPECT_EQ(board.ReadFile(FileAreaBoard::kFareas).size(), 43u * FileAreaRecord::kSize);
  EXPECT_TRUE(board.Exists("C:\\TG\\FILES\\A41.FB"));
  // Starts at the failing area itself. Both directories are looked at because each fifth area
  // keeps its list in OWN: A43 would appear in the first, A45 in the second.
  for (int i = 42; i < kAreas; ++i) {
    EXPECT_FALSE(board.Exists("C:\\TG\\FILES\\A" + std::to_string(i) + ".FB")) << i;
    EXPECT_FALSE(board.Exists("C:\\RG\\FILES\\OWN\\A" + std::to_string(i) + ".FB")) << i;
  }
}

}  // namespace
}  // namespace korva
