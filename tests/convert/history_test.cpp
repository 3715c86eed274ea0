// The system history stage: Renegade HISTORY.DAT record i becomes Telegard
// HISTORY.DAT record i.
#include "convert/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/stages.h"
#include "platform/host/error.h"
#include "support/board.h"
#include "support/errors.h"
#include "support/fields.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;

using testing::TestBoard;

constexpr const char* kRenegadeHistory = "C:\\RG\\DATA\\HISTORY.DAT";
constexpr const char* kTelegardHistory = "C:\\TG\\DATA\\HISTORY.DAT";

namespace rh = rg::history;
namespace th = tg::history;
using testing::HexIn;
using testing::NumberIn;
using testing::SetField;
using testing::TextIn;

// Builds a Renegade day whose bytes follow from the seed: byte i is seed + 41 x i, cut to 8 bits.
// Seed 90 gives 90, 131, and at byte 5 295 - 256 = 39. The fill comes first because it also covers
// the date.
RenegadeHistoryRecord Day(const std::string& date, int seed) {
  RenegadeHistoryRecord day;
  for (std::size_t i = 0; i < day.size(); ++i)
    day.SetU8At(i, static_cast<std::uint8_t>(seed + 41 * i));
  SetField(day, rh::kDate, date);
  return day;
}

class HistoryTest : public ::testing::Test {
 protected:
  // Creates the Telegard file the stage needs to find. Record r is filled with fill + r, so 0x77,
  // 0x78 and so on, which makes old records recognisable. A count of 0 still creates the file,
  // only empty.
  void WriteTelegard(int records, std::uint8_t fill = 0x77) {
    std::vector<HistoryRecord> existing(records);
    for (int r = 0; r < records; ++r) {
      std::fill_n(existing[r].data(), HistoryRecord::kSize, static_cast<std::uint8_t>(fill + r));
    }
    board.WriteRecords(kTelegardHistory, existing);
  }
  // Reads the Telegard file as it is at the moment of the call, so it also serves to take a copy
  // before the stage runs.
  std::vector<HistoryRecord> Converted() const {
    return board.ReadRecords<HistoryRecord::kSize>(kTelegardHistory);
  }

  TestBoard board;
};

// What each field copies is checked against the sample board's generator
// (sample_board_test.cpp); here, that the fields Telegard gets no value for
// are zero and that the bytes the stage does not read show nowhere.
TEST_F(HistoryTest, UnreadBytesShowNowhereAndTheRestIsZero) {
  std::vector<RenegadeHistoryRecord> days = {Day("01/01/95", 1), Day("01/02/95", 90),
                                             Day("01/03/95", 200)};
  // The bytes outside the named fields are not read: they must not show anywhere.
  for (auto& day : days) {
    for (std::size_t at = 0; at < RenegadeHistoryRecord::kSize; ++at) {
      // 0xE5 marks the bytes that are not read. When seeds or fields change, no converted value
      // may contain a byte 0xE5 of its own, or the check below fails for a correct copy.
      if (!InsideAField(rh::kFields, at)) day.SetU8At(at, 0xE5);
    }
  }
  board.WriteRecords(kRenegadeHistory, days);
  // One old record against three days covers both ways of writing: record 0 is replaced and
  // records 1 and 2 are added. Its 0x77 bytes also show whether the zero fields are really
  // written.
  WriteTelegard(1);
  ConvertHistory(board.run);
  std::vector<HistoryRecord> out = Converted();
  ASSERT_EQ(out.size(), 3u);
  for (std::size_t i = 0; i < days.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "record " << i);
    for (std::size_t at = 0; at < HistoryRecord::kSize; ++at) {
      EXPECT_NE(out[i].U8At(at), 0xE5) << "byte " << at;
    }
    for (Field zero : {th::kNodeCounts, th::kNewUserCounts, th::kHourlyUsage, th::kPrivateDownloads,
                       th::kReserved}) {
      // HexIn gives two digits to a byte, hence twice the field size in zeros.
      EXPECT_EQ(HexIn(out[i], zero), std::string(2 * zero.size, '0')) << "offset " << zero.offset;
    }
    EXPECT_EQ(NumberIn(out[i], th::kCallers), NumberIn(days[i], rh::kCallers));
  }
  EXPECT_EQ(TextIn(out[0], th::kDate), "01/01/95");  // record 0 converted like every other
}

// Downloads and net downloads are added into the one Telegard field, keeping the low 16 bits:
// 40000 + 30000 is 70000, less 65536 is 4464. The sum wraps round and does not stop at 65535.
TEST_F(HistoryTest, SumsAreKeptTo16Bits) {
  struct Case {
    int a, b, sum;
  };
  const Case cases[] = {{65535, 1, 0}, {65535, 65535, 65534}, {40000, 30000, 4464}, {12, 30, 42}};
  std::vector<RenegadeHistoryRecord> days;
  for (const Case& c : cases) {
    RenegadeHistoryRecord day = Day("06/30/96", 3);
    SetField(day, rh::kDownloads, static_cast<std::uint64_t>(c.a));
    SetField(day, rh::kNetDownloads, static_cast<std::uint64_t>(c.b));
    days.push_back(day);
  }
  board.WriteRecords(kRenegadeHistory, days);
  WriteTelegard(0);
  ConvertHistory(board.run);
  std::vector<HistoryRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(NumberIn(out[i], th::kDownloads), std::uint64_t(cases[i].sum))
        << cases[i].a << " + " << cases[i].b;
    // The net downloads count only towards the sum; the private downloads stay zero.
    EXPECT_EQ(NumberIn(out[i], th::kPrivateDownloads), 0u);
  }
}

TEST_F(HistoryTest, DateTextIsCarriedAsItStands) {
  struct Case {
    std::string stored;  // the text as the source's length byte gives it
    std::string carried;
  };
  const Case cases[] = {
      {"12/31/99", "12/31/99"},   {"", ""}, {"1/2/3", "1/2/3"}, {"not-date", "not-date"},
      {"12/31/1999", "12/31/19"},  // a length byte beyond 8: 8 characters kept
  };
  std::vector<RenegadeHistoryRecord> days;
  for (const Case& c : cases) {
    RenegadeHistoryRecord day = Day("", 5);
    // The width of 12 lets the length byte say 10, more than the date field's 8 characters. The
    // conversion must then keep "12/31/19" and not follow the length byte into the next field.
    day.SetTextAt(rh::kDate.offset, 12, c.stored);  // may run into the bytes after the field
    days.push_back(day);
  }
  board.WriteRecords(kRenegadeHistory, days);
  WriteTelegard(0);
  ConvertHistory(board.run);
  std::vector<HistoryRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(TextIn(out[i], th::kDate), cases[i].carried);
  }
}

// The days past the last Renegade record are an earlier board's: the file
// ends after the last record converted, and after none for an empty
// Renegade history.
TEST_F(HistoryTest, LongerTelegardFileIsCutAfterTheLastRecord) {
  struct Case {
    int renegade;  // records
    int telegard;
  };
  for (const Case c : {Case{2, 5}, Case{0, 3}, Case{3, 3}}) {
    SCOPED_TRACE(std::to_string(c.renegade) + " over " + std::to_string(c.telegard));
    std::vector<RenegadeHistoryRecord> days;
    for (int d = 0; d < c.renegade; ++d)
      days.push_back(Day("02/0" + std::to_string(d + 1) + "/95", d));
    board.WriteRecords(kRenegadeHistory, days);
    WriteTelegard(c.telegard);
    ConvertHistory(board.run);
    std::vector<HistoryRecord> out = Converted();
    ASSERT_EQ(out.size(), static_cast<std::size_t>(c.renegade));
    for (int d = 0; d < c.renegade; ++d) {
      EXPECT_EQ(TextIn(out[d], th::kDate), "02/0" + std::to_string(d + 1) + "/95");
    }
  }
}

TEST_F(HistoryTest, MissingTelegardFileStopsWithError2) {
  board.WriteRecords(kRenegadeHistory, std::vector{Day("02/01/95", 7)});
  EXPECT_EQ(ErrorOf([&] { ConvertHistory(board.run); }), kFileNotFound);
  EXPECT_FALSE(board.Exists(kTelegardHistory));  // it is never created
}

TEST_F(HistoryTest, MissingRenegadeFileStopsWithError2) {
  WriteTelegard(2);
  std::vector<std::uint8_t> before = board.ReadFile(kTelegardHistory);
  EXPECT_EQ(ErrorOf([&] { ConvertHistory(board.run); }), kFileNotFound);
  // The failed run must not have emptied or altered the Telegard file before it noticed that its
  // source was missing.
  EXPECT_EQ(board.ReadFile(kTelegardHistory), before);
}

TEST_F(HistoryTest, RenegadeFileIsOnlyRead) {
  board.WriteRecords(kRenegadeHistory, std::vector{Day("03/01/95", 9)});
  // Without write permission, a stage that opened the file for updating would get an error. The
  // permission bits do not hold back a process running as root, so there this step proves nothing.
  chmod(board.Host(kRenegadeHistory).c_str(), 0444);
  WriteTelegard(0);
  ConvertHistory(board.run);
  EXPECT_EQ(Converted().size(), 1u);
}

TEST_F(HistoryTest, ProgressScreen) {
  // The longer date first: the shorter one after it leaves its tail on screen.
  board.WriteRecords(kRenegadeHistory, std::vector{Day("11/30/95", 1), Day("1/1/96", 2)});
  WriteTelegard(0);
  ConvertHistory(board.run);
  EXPECT_EQ(board.WindowRow(1), "Processing: Converting system history (HISTORY.DAT)");
  EXPECT_EQ(board.WindowRow(2), "");
  // The dates start at column 7. "11/30/95" fills columns 7 to 14 and "1/1/96" only 7 to 12, so
  // the old "95" stays in 13 and 14, before the bracket in 15.
  EXPECT_EQ(board.WindowRow(3), "Date [1/1/9695]");
  const Screen& screen = board.console.screen();
  // WindowRow counts rows from the top of the window, At from the top of the screen; window row 3
  // is therefore window_top() + 2.
  int row3 = screen.window_top() + 2;
  EXPECT_EQ(screen.At(1, row3).attr, 7);   // "Date"
  EXPECT_EQ(screen.At(6, row3).attr, 8);   // "["
  EXPECT_EQ(screen.At(7, row3).attr, 15);  // the date
  EXPECT_EQ(screen.At(12, row3).attr, 15);
  EXPECT_EQ(screen.At(14, row3).attr, 15);  // the end of the earlier date
  EXPECT_EQ(screen.At(15, row3).attr, 8);   // "]"
  for (int row = 4; row <= 19; ++row) EXPECT_EQ(board.WindowRow(row), "") << "row " << row;
}

}  // namespace
}  // namespace korva
