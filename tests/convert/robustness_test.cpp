// Damaged and hostile Renegade boards, and a Telegard installation that
// cannot take what is written: each stage either converts by its rule or
// stops with the run-time error, and never reads or writes outside its
// records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/fileareas.h"
#include "convert/history.h"
#include "convert/message_area_records.h"
#include "convert/message_conversion.h"
#include "convert/message_test_base.h"
#include "convert/stages.h"
#include "convert/users.h"
#include "msgbase/jam.h"
#include "msgbase/msgbase_support.h"
#include "msgbase/squish.h"
#include "platform/host/error.h"
#include "platform/host/interrupt.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva::testing {
namespace {

namespace rh = rg::message_header;

namespace fs = std::filesystem;

// Every Renegade file of fixed-size records that a stage reads with a partial
// record at its end: the stage takes the whole records and leaves the
// partial one alone.
TEST(DamagedRenegadeFiles, APartialRecordAtTheEndIsNoRecord) {
  struct Case {
    const char* file;
    std::size_t record_size;
    void (*stage)(korva::Run&);
    const char* written;
    std::size_t written_record_size;
    std::size_t written_records;                   // from three whole Renegade records
    std::function<void(TestBoard&)> prepare = {};  // the other files the stage needs
  };
  const Case cases[] = {
      // Record 0 is Renegade's own; users shift down by one.
      {"C:\\RG\\DATA\\USERS.DAT", RenegadeUserRecord::kSize, ConvertUsers,
       "C:\\TG\\DATA\\USERS.DAT", UserRecord::kSize, 2},
      {"C:\\RG\\DATA\\HISTORY.DAT", RenegadeHistoryRecord::kSize, ConvertHistory,
       "C:\\TG\\DATA\\HISTORY.DAT", HistoryRecord::kSize, 3,
       [](TestBoard& b) { b.WriteFile("C:\\TG\\DATA\\HISTORY.DAT", ""); }},
      // Three areas whose list file name is empty: ".DIR", no DOS name, so
      // each area's list is skipped.
      {"C:\\RG\\DATA\\FBASES.DAT", RenegadeFileAreaRecord::kSize, ConvertFileAreas,
       "C:\\TG\\DATA\\FAREAS.DAT", FileAreaRecord::kSize, 3,
       [](TestBoard& b) {
         b.WriteFile("C:\\RG\\DATA\\EXTENDED.DAT", "");
         korva::testing::WriteHostFile(b.Host("C:\\RG\\DATA\\") + ".DIR", "", 0);
       }},
      // The e-mail area and three areas, none of them converted.
      {"C:\\RG\\DATA\\MBASES.DAT", RenegadeMessageAreaRecord::kSize, ConvertMessageAreas,
       "C:\\TG\\DATA\\MAREAS.DAT", MessageAreaRecord::kSize, 4,
       [](TestBoard& b) { b.run.answers.all_areas_format = '3'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TestBoard board;
    if (c.prepare) c.prepare(board);
    // Three zero records, then all but one byte of a fourth, of letters.
    std::vector<std::uint8_t> bytes(3 * c.record_size, 0);
    bytes.resize(4 * c.record_size - 1, 'A');
    board.WriteFile(c.file, bytes);
    ASSERT_EQ(ErrorOf([&] { c.stage(board.run); }), 0);
    EXPECT_EQ(board.ReadFile(c.written).size(), c.written_records * c.written_record_size);
    EXPECT_EQ(board.ReadFile(c.file), bytes);
  }
}

// Headers whose text lies partly or wholly outside the text file, or whose
// position is zero or negative, still give their messages, each with a text
// of empty lines as long as the header says; the good messages around them
// keep their texts and their places.
TEST(DamagedRenegadeFiles, HeadersPointingOutsideTheTextFile) {
  TestBoard board;
  const std::vector<StoredMessage> good = {
      Message("Ann", "All", "First", {"one", "", "two"}),
      Message("Bob", "Ann", "Second", {std::string(255, 'b')}),
      Message("Cy", "All", "Third", {"three"}),
  };
  WriteRenegadeBase(board, "DAMAGED", good);
  std::vector<std::uint8_t> headers = board.ReadFile("C:\\RG\\MSGS\\DAMAGED.HDR");
  const auto text_size =
      static_cast<std::int32_t>(board.ReadFile("C:\\RG\\MSGS\\DAMAGED.DAT").size());
  struct Damage {
    std::int32_t position;
    std::uint16_t length;
  };
  const Damage damages[] = {
      {0, 10},                // there is no byte 0
      {-40, 50},              // before the file
      {text_size, 2},         // one byte beyond its end
      {text_size + 1000, 0},  // far beyond, but empty
      {INT32_MAX, 0xFFFF},    // would wrap round in 32 bits
      {INT32_MIN, 0xFFFF},
  };
  // The damaged headers go between the good ones: good, damaged, damaged, good ...
  std::vector<std::uint8_t> mixed;
  std::string expected_text;
  auto add = [&](const std::uint8_t* header) {
    mixed.insert(mixed.end(), header, header + RenegadeMessageHeader::kSize);
  };
  std::size_t next_damage = 0;
  for (std::size_t g = 0; g < good.size(); ++g) {
    add(headers.data() + g * RenegadeMessageHeader::kSize);
    expected_text += ConvertedLines(good[g].lines);
    for (int k = 0; k < 2 && next_damage < std::size(damages); ++k, ++next_damage) {
      RenegadeMessageHeader h;
      h.SetText(rh::kSenderName.offset, rh::kSenderName.capacity(), "Damaged");
      h.SetI32(rh::kTextPosition.offset, damages[next_damage].position);
      h.SetU16(rh::kTextLength.offset, damages[next_damage].length);
      add(h.data());
      expected_text += std::string(damages[next_damage].length, '\r');
    }
  }
  board.WriteFile("C:\\RG\\MSGS\\DAMAGED.HDR", mixed);
  const std::size_t count = mixed.size() / RenegadeMessageHeader::kSize;

  ConvertAreaToJam(board.run, "DAMAGED", 0);
  EXPECT_EQ(board.ReadFile("C:\\TG\\MSGS\\DAMAGED.JDX").size(), count * 8);
  std::vector<std::uint8_t> jdt = board.ReadFile("C:\\TG\\MSGS\\DAMAGED.JDT");
  EXPECT_EQ(std::string(jdt.begin(), jdt.end()), expected_text);

  ConvertAreaToSquish(board.run, "DAMAGED");
  EXPECT_EQ(board.ReadFile("C:\\TG\\MSGS\\DAMAGED.SQI").size(), count * 12);
  std::vector<std::uint8_t> sqd = board.ReadFile("C:\\TG\\MSGS\\DAMAGED.SQD");
  const std::string frames(sqd.begin(), sqd.end());
  for (const StoredMessage& m : good) {
    EXPECT_NE(frames.find(ConvertedLines(m.lines)), std::string::npos) << m.subject;
  }
  EXPECT_EQ(board.ReadFile("C:\\RG\\MSGS\\DAMAGED.HDR"), mixed);
}

// Menu files of binary garbage: a number line that holds no number stops the
// run with error 106 before the header record is written; anything else
// converts by the line rules into whole records.
TEST(DamagedRenegadeFiles, MenusOfBinaryGarbage) {
  std::mt19937 random(1995);
  auto garbage = [&](std::size_t size, std::string_view avoid) {
    std::string bytes;
    while (bytes.size() < size) {
      char c = static_cast<char>(random() & 0xFF);
      if (avoid.find(c) == std::string_view::npos) bytes += c;
    }
    return bytes;
  };
  // Lines of garbage that start with a letter, so no number line holds a number.
  std::string lines;
  for (int k = 0; k < 40; ++k) {
    lines += 'x';
    lines += garbage(30, std::string_view("\r\n\x1a", 3));
    lines += "\r\n";
  }

  struct Case {
    const char* what;
    std::string content;
    int error;
    std::size_t size;  // of the Telegard menu
  };
  const Case cases[] = {
      // No line end: one long first line, every other line past the end.
      {"one long line", garbage(8192, std::string_view("\r\n\x1a", 3)), 0, 575},
      {"zero bytes", std::string(1000, '\0'), 0, 575},
      {"an end-of-file mark first", "\x1a" + garbage(4096, ""), 0, 575},
      {"lines of garbage", lines, 106, 0},
      // Forty lines of blanks and digits only: 15 header lines, 25 more make
      // four commands.
      {"numbers everywhere",
       [] {
         std::string s;
         for (int k = 0; k < 40; ++k) s += " 4294967297 -12\r";
         return s;
       }(),
       0, 575 + 4 * 234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    board.WriteFile("C:\\RG\\MENUS\\GARBAGE.MNU", c.content);
    EXPECT_EQ(ErrorOf([&] { ConvertMenus(board.run); }), c.error);
    EXPECT_EQ(board.ReadFile("C:\\TG\\MENUS\\GARBAGE.MNU").size(), c.size);
    std::vector<std::uint8_t> after = board.ReadFile("C:\\RG\\MENUS\\GARBAGE.MNU");
    EXPECT_EQ(std::string(after.begin(), after.end()), c.content);
  }
}

// A Telegard directory without write bits takes no new file, for root too:
// the stage that would make one there stops with error 5 and makes nothing.
TEST(TelegardInstallation, AReadOnlyDirectoryStopsTheStageThatWritesThere) {
  struct Case {
    const char* directory;
    std::function<void(TestBoard&)> prepare;
    void (*stage)(korva::Run&);
  };
  const Case cases[] = {
      {"C:\\TG\\MSGS\\",
       [](TestBoard& b) {
         WriteRenegadeBase(b, "EMAIL", {Message("Ann", "Bob", "Hi", {"hello"})});
         WriteMessageAreas(b, {});
         b.run.answers.all_areas_format = '1';
       },
       ConvertMessageAreas},
      {"C:\\TG\\MENUS\\", [](TestBoard& b) { b.WriteFile("C:\\RG\\MENUS\\MAIN.MNU", "Main\r\n"); },
       ConvertMenus},
      {"C:\\TG\\FILES\\",
       [](TestBoard& b) {
         b.WriteFile("C:\\RG\\DATA\\EXTENDED.DAT", "");
         b.WriteFile("C:\\RG\\DATA\\AREA.DIR", "");
         RenegadeFileAreaRecord area;
         area.SetTextAt(rg::file_area::kFileName.offset, rg::file_area::kFileName.capacity(),
                        "AREA");
         b.WriteFile("C:\\RG\\DATA\\FBASES.DAT",
                     std::vector<std::uint8_t>(area.data(), area.data() + area.kSize));
       },
       ConvertFileAreas},
      {"C:\\TG\\DATA\\",
       [](TestBoard& b) {
         b.WriteFile("C:\\RG\\DATA\\USERS.DAT", std::string(2 * RenegadeUserRecord::kSize, '\0'));
       },
       ConvertUsers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    TestBoard board;
    c.prepare(board);
    const std::string host = board.Host(c.directory);
    const auto before = std::distance(fs::directory_iterator(host), fs::directory_iterator());
    fs::permissions(host, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(ErrorOf([&] { c.stage(board.run); }), kAccessDenied);
    EXPECT_EQ(std::distance(fs::directory_iterator(host), fs::directory_iterator()), before);
  }
}

}  // namespace
}  // namespace korva::testing
