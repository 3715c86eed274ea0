// The user list stage: Renegade USERS.DAT record i (from 1) becomes Telegard
// USERS.DAT record i - 1.
#include "convert/users.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "convert/stages.h"
#include "msgbase/calendar.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;

using testing::TestBoard;

constexpr const char* kRenegadeUsers = "C:\\RG\\DATA\\USERS.DAT";
constexpr const char* kTelegardUsers = "C:\\TG\\DATA\\USERS.DAT";

// The copies of the user record as its layout states them.
struct TextCopy {
  int target, source, capacity;
};
const TextCopy kTexts[] = {
    {74, 135, 30},  {105, 166, 30}, {136, 197, 10}, {147, 95, 20},  {168, 95, 20},
    {189, 74, 20},  {214, 117, 8},  {232, 108, 8},  {261, 316, 40}, {302, 208, 40},
    {343, 244, 40}, {384, 280, 40}, {425, 361, 8},
};
struct Copy {
  int target, source, width;
};
const Copy kCopies[] = {
    {241, 404, 1},  {260, 1563, 1}, {454, 444, 1},  {455, 445, 1},  {459, 451, 1},  {463, 375, 4},
    {503, 1543, 1}, {506, 429, 2},  {549, 1551, 4}, {553, 1555, 4}, {594, 1548, 1}, {628, 423, 2},
    {630, 425, 2},  {632, 441, 2},  {634, 409, 4},  {638, 413, 4},  {650, 405, 4},  {654, 435, 2},
    {656, 427, 2},  {658, 417, 2},  {660, 437, 2},  {662, 446, 1},  {663, 447, 1},
};
// Source byte widened: target, source, target width (the rest zero).
const Copy kWidened[] = {{504, 449, 2}, {626, 450, 2}};
const std::pair<int, int> kConstants[] = {{475, 32},   {476, 0},    {477, 47},
                                          {478, 0xFF}, {479, 0xFF}, {480, 0xFF},
                                          {481, 0xFF}, {557, 2},    {625, 33}};
// Each source bit that sets a target bit.
struct BitCopy {
  int source, source_bit, target, target_bit;
};
const BitCopy kBits[] = {
    {370, 0, 460, 0}, {370, 1, 460, 1}, {370, 4, 460, 3}, {370, 5, 460, 4}, {370, 6, 460, 7},
    {370, 7, 460, 5}, {371, 0, 461, 0}, {371, 1, 461, 1}, {371, 3, 456, 3}, {371, 5, 456, 4},
    {371, 6, 456, 5}, {372, 1, 457, 7}, {372, 4, 461, 3}, {372, 5, 461, 4}, {372, 6, 461, 5},
    {372, 7, 461, 6}, {373, 0, 457, 0}, {373, 1, 457, 1}, {373, 2, 457, 2}, {373, 4, 457, 4},
    {373, 7, 456, 1},
};
constexpr int kBitBytes[] = {456, 457, 460, 461, 462};

std::string Extension(int n) {
  return "AR" + std::to_string(n);
}

class UsersTest : public ::testing::Test {
 protected:
  UsersTest() {
    board.run.host.settings.fixed_now = DateTime{1996, 7, 4, 13, 5, 9};
    for (int n = 1; n <= 8; ++n) {
      board.run.renegade_config.SetTextAt(902 + 137 * n, 3, Extension(n));
    }
  }

  // A user with different bytes at almost every offset, the texts made
  // readable, the flag bytes clear and a valid archiver.
  static RenegadeUserRecord User(const std::string& name, int seed) {
    RenegadeUserRecord user;
    for (std::size_t i = 0; i < user.size(); ++i) {
      user.SetU8At(i, static_cast<std::uint8_t>(seed + 29 * i));
    }
    user.SetText(0, 36, name);
    user.SetText(37, 36, name);
    user.SetText(126, 8, "05/09/95");
    for (int at = 370; at <= 374; ++at) user.SetU8At(at, 0);
    user.SetU8(1542, 1);
    return user;
  }

  void Convert(const std::vector<RenegadeUserRecord>& users) {
    board.WriteRecords(kRenegadeUsers, users);
    ConvertUsers(board.run);
  }
  std::vector<UserRecord> Converted() const {
    return board.ReadRecords<UserRecord::kSize>(kTelegardUsers);
  }

  TestBoard board;
};

// The whole record, every byte, for one user built here from the tables.
TEST_F(UsersTest, EveryFieldOfTheRecord) {
  RenegadeUserRecord reserved = User("RESERVED", 200);
  RenegadeUserRecord user = User("john smith", 7);
  user.SetText(37, 36, "mary-ann o'neil");
  user.SetText(95, 12, "403-555-0199");
  user.SetText(316, 60, std::string(50, 'n'));  // cut to 40
  user.SetText(208, 35, std::string(35, 'a'));  // whole
  user.SetI32(1559, 800'000'000);               // 1995-05-09 06:13:20
  user.SetU8(1542, 3);
  Convert({reserved, user});

  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), 1u);
  UserRecord expected;
  expected.SetText(0, 36, "JOHN SMITH");
  expected.SetText(37, 36, "Mary-ann O'neil");
  for (const TextCopy& t : kTexts) {
    std::string text = user.TextAt(t.source).substr(0, t.capacity);
    expected.SetTextAt(t.target, t.capacity, text);
  }
  for (const Copy& c : kCopies) expected.CopyBytesAt(c.target, user.data() + c.source, c.width);
  for (const Copy& c : kWidened) expected.SetU8At(c.target, user.U8At(c.source));
  for (auto [at, value] : kConstants) expected.SetU8At(at, static_cast<std::uint8_t>(value));
  expected.SetU32(642, user.U16(439));
  expected.SetU16(508, static_cast<std::uint16_t>(user.U16(431) + user.U16(433)));
  expected.SetU32(646, user.U32(1551) - user.U32(1555));
  expected.SetI32(210, DateToUnix(1995, 5, 9, 0, 0, 0));
  expected.SetText(223, 8, "07/04/96");
  expected.SetText(242, 8, "07/04/96");
  expected.SetText(251, 8, "05/09/95");
  expected.SetI32(471, 1);  // the Renegade record number
  expected.SetText(590, 3, "AR3");
  expected.SetText(684, 8, "ENGLISH");
  for (std::size_t at = 0; at < UserRecord::kSize; ++at) {
    EXPECT_EQ(out[0].U8At(at), expected.U8At(at)) << "byte " << at;
  }
  EXPECT_EQ(out[0].Text(147), "403-555-0199");
  EXPECT_EQ(out[0].Text(168), "403-555-0199");
  EXPECT_EQ(out[0].Text(261), std::string(40, 'n'));
}

TEST_F(UsersTest, NamesAreCased) {
  struct Case {
    std::string name, real_name, upper, proper;
  };
  const Case cases[] = {
      {"john smith", "mary-ann o'neil", "JOHN SMITH", "Mary-ann O'neil"},
      {"DARK Avenger", "JOHN  MCDONALD jr.", "DARK AVENGER", "John  Mcdonald Jr."},
      {"n\x84ke 2000", "\x84ke 99", "N\x84KE 2000", "\x84ke 99"},  // only a to z change case
      {"", "", "", ""},
  };
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User(c.name, 1);
    u.SetText(37, 36, c.real_name);
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].Text(0), cases[i].upper);
    EXPECT_EQ(out[i].Text(37), cases[i].proper);
  }
}

TEST_F(UsersTest, BitTable) {
  // One user per source bit 0 to 7 of bytes 370 to 374, that bit alone set.
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (int byte = 370; byte <= 374; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      RenegadeUserRecord u = User("bit", byte + bit);
      u.SetBitAt(byte, bit, true);
      users.push_back(u);
    }
  }
  RenegadeUserRecord all = User("all", 9);
  for (int byte = 370; byte <= 374; ++byte) all.SetU8At(byte, 0xFF);
  users.push_back(all);
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), 41u);
  for (int byte = 370; byte <= 374; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(::testing::Message() << "source " << byte << "." << bit);
      const UserRecord& u = out[(byte - 370) * 8 + bit];
      UserRecord expected;
      for (const BitCopy& b : kBits) {
        if (b.source == byte && b.source_bit == bit)
          expected.SetBitAt(b.target, b.target_bit, true);
      }
      for (int at : kBitBytes) EXPECT_EQ(u.U8At(at), expected.U8At(at)) << "target " << at;
    }
  }
  UserRecord every;
  for (const BitCopy& b : kBits) every.SetBitAt(b.target, b.target_bit, true);
  for (int at : kBitBytes) EXPECT_EQ(out[40].U8At(at), every.U8At(at)) << "all bits, target " << at;
  EXPECT_EQ(out[40].U8(462), 0);
}

TEST_F(UsersTest, AccessLevelAndRecordNumberRules) {
  struct Case {
    const char* what;
    int b371, b373, b374;
    int level, has_level;  // targets 452 and 453
    bool keeps_number;     // target 471 holds the Renegade record number
  };
  const Case cases[] = {
      {"no bits", 0x00, 0x00, 0x00, 0, 0, true},
      {"371.7 alone", 0x80, 0x00, 0x00, 1, 1, true},
      {"371.4 alone", 0x10, 0x00, 0x00, 2, 1, true},
      {"371.4 over 371.7", 0x90, 0x00, 0x00, 2, 1, true},
      {"374.0 alone", 0x00, 0x00, 0x01, 3, 1, true},
      {"374.0 over both", 0x90, 0x00, 0x01, 3, 1, true},
      {"other bits of 371 and 374", 0x6F, 0x00, 0xFE, 0, 0, true},
      {"373.1 clears the number", 0x00, 0x02, 0x00, 0, 0, false},
      {"other bits of 373 keep it", 0x00, 0xFD, 0x00, 0, 0, true},
      {"373.1 with a level", 0x80, 0x02, 0x00, 1, 1, false},
  };
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User("user", 3);
    u.SetU8(371, static_cast<std::uint8_t>(c.b371));
    u.SetU8(373, static_cast<std::uint8_t>(c.b373));
    u.SetU8(374, static_cast<std::uint8_t>(c.b374));
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(out[i].U8(452), cases[i].level);
    EXPECT_EQ(out[i].U8(453), cases[i].has_level);
    EXPECT_EQ(out[i].I32(471), cases[i].keeps_number ? static_cast<std::int32_t>(i + 1) : 0);
  }
}

TEST_F(UsersTest, SumsWrapAndDifferencesGoNegative) {
  struct Case {
    int s431, s433, sum508;
    std::uint32_t s1551, s1555;
    std::int32_t diff646;
    int s439;
  };
  const Case cases[] = {
      {65535, 1, 0, 10, 25, -15, 0xFFFF},
      {40000, 40000, 14464, 0, 1, -1, 0x8000},
      {1, 2, 3, 100, 40, 60, 1},
      {0, 0, 0, 0x80000000u, 1, 0x7FFFFFFF, 0},
      {65535, 65535, 65534, 0, 0x80000000u, INT32_MIN, 0x1234},
  };
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User("user", 5);
    u.SetU16(431, static_cast<std::uint16_t>(c.s431));
    u.SetU16(433, static_cast<std::uint16_t>(c.s433));
    u.SetU32(1551, c.s1551);
    u.SetU32(1555, c.s1555);
    u.SetU16(439, static_cast<std::uint16_t>(c.s439));
    u.SetU8(449, 0xFF);
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i);
    EXPECT_EQ(out[i].U16(508), cases[i].sum508);
    EXPECT_EQ(out[i].I32(646), cases[i].diff646);
    EXPECT_EQ(out[i].U32(549), cases[i].s1551);
    EXPECT_EQ(out[i].U32(553), cases[i].s1555);
    EXPECT_EQ(out[i].U32(642), static_cast<std::uint32_t>(cases[i].s439));  // high half 0
    EXPECT_EQ(out[i].U16(504), 0x00FF);                                     // byte widened
  }
}

TEST_F(UsersTest, LastCallDateText) {
  struct Case {
    std::string text;
    UnixTime midnight;
  };
  const Case cases[] = {
      {"05/09/95", DateToUnix(1995, 5, 9, 0, 0, 0)},  // month, day, year
      {"12/31/99", DateToUnix(1999, 12, 31, 0, 0, 0)},
      {"01/01/70", 0},
      {"02/29/96", DateToUnix(1996, 2, 29, 0, 0, 0)},
      {"01/15/00", DateToUnix(2000, 1, 15, 0, 0, 0)},  // 00 to 37: this century
      {"06/01/37", DateToUnix(2037, 6, 1, 0, 0, 0)},
      {"07-04-96", DateToUnix(1996, 7, 4, 0, 0, 0)},  // any separator
      {"07.04.96", DateToUnix(1996, 7, 4, 0, 0, 0)},
      {"", 0},        // never called
      {"1/5/95", 0},  // not two digits each
      {"13/01/95", 0},
      {"00/10/95", 0},
      {"02/00/95", 0},
      {"02/32/95", 0},
      {"ab/cd/ef", 0},
      {"05/09/5", 0},
      {"05/09/50", 0},  // 38 to 69: no UnixTime holds them
      {"05/09/38", 0},
  };
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User("user", 11);
    u.SetText(126, 8, c.text);
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].I32(210), cases[i].midnight) << "\"" << cases[i].text << "\"";
  }
}

TEST_F(UsersTest, DatesWrittenAsMonthDayYear) {
  struct Case {
    std::int32_t time;
    const char* text;
  };
  const Case cases[] = {{800'000'000, "05/09/95"},
                        {0, "01/01/70"},
                        {946'684'800, "01/01/00"},
                        {2'147'483'647, "01/19/38"}};
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User("user", 13);
    u.SetI32(1559, c.time);
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].Text(251), cases[i].text);
    EXPECT_EQ(out[i].Text(223), "07/04/96");  // today, from the clock
    EXPECT_EQ(out[i].Text(242), "07/04/96");
  }
}

TEST_F(UsersTest, ArchiverExtension) {
  struct Case {
    int archiver;
    std::string extension;
  };
  const Case cases[] = {
      {1, "AR1"},
      {2, "AR2"},
      {5, "AR5"},
      {8, "AR8"},
      // No archiver of the table: the first one, as Renegade gives such a user.
      {0, "AR1"},
      {9, "AR1"},
      {255, "AR1"},
  };
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User("user", 17);
    u.SetU8(1542, static_cast<std::uint8_t>(c.archiver));
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].Text(590), cases[i].extension) << "archiver " << cases[i].archiver;
  }
}

TEST_F(UsersTest, ArchiverWithoutExtensionGivesNone) {
  board.run.renegade_config.SetText(902 + 137, 3, "");
  RenegadeUserRecord u = User("user", 17);
  u.SetU8(1542, 0);
  Convert({User("", 0), u});
  EXPECT_EQ(Converted().at(0).Text(590), "");
}

TEST_F(UsersTest, RecordsShiftByOne) {
  Convert({User("SYSOP RESERVED", 1), User("first", 2), User("second", 3), User("third", 4)});
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].Text(0), "FIRST");
  EXPECT_EQ(out[1].Text(0), "SECOND");
  EXPECT_EQ(out[2].Text(0), "THIRD");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i].I32(471), i + 1);
}

// Many users, the records of each batch built while the one before is
// written: the file and the screen are those of converting them in turn.
TEST_F(UsersTest, UsersBuiltBesideTheWritingAreThoseBuiltInTurn) {
  std::vector<RenegadeUserRecord> users;
  for (int i = 0; i < 1000; ++i) users.push_back(User("user " + std::to_string(i), i));
  board.WriteRecords(kRenegadeUsers, users);
  board.run.host.settings.threads = 1;
  ConvertUsers(board.run);
  const std::vector<std::uint8_t> in_turn = board.ReadFile(kTelegardUsers);
  const std::string row3 = board.WindowRow(3), row4 = board.WindowRow(4);

  board.run.host.settings.threads = 4;
  std::filesystem::remove(board.Host(kTelegardUsers));
  ConvertUsers(board.run);
  EXPECT_EQ(board.ReadFile(kTelegardUsers), in_turn);
  EXPECT_EQ(Converted().size(), 999u);
  EXPECT_EQ(board.WindowRow(3), row3);
  EXPECT_EQ(board.WindowRow(4), row4);
  EXPECT_EQ(row4, "User # [  999/999  ]");
}

// The accounts of an earlier, larger board past the last user converted are
// not this board's: a stale one could still log in. The file ends after the
// last user.
TEST_F(UsersTest, LongerTelegardFileIsCutAfterTheLastUser) {
  std::vector<UserRecord> existing(5);
  for (int r = 0; r < 5; ++r) std::fill_n(existing[r].data(), UserRecord::kSize, 0x60 + r);
  board.WriteRecords(kTelegardUsers, existing);
  Convert({User("", 0), User("one", 1), User("two", 2)});
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Text(0), "ONE");
  EXPECT_EQ(out[1].Text(0), "TWO");
  EXPECT_EQ(board.ReadFile(kTelegardUsers).size(), 2 * UserRecord::kSize);
}

// A partial record at the end of Renegade's list is no user: it is left out,
// and the run says so among its warnings.
TEST_F(UsersTest, PartialRecordAtTheEndIsLeftOutWithAWarning) {
  board.WriteRecords(kRenegadeUsers, std::vector{User("", 0), User("one", 1)});
  std::ofstream(board.Host(kRenegadeUsers), std::ios::app) << std::string(600, 'x');
  ConvertUsers(board.run);
  ASSERT_EQ(Converted().size(), 1u);
  EXPECT_EQ(board.run.report.warnings,
            std::vector<std::string>{"C:\\RG\\DATA\\USERS.DAT ends in a partial record: 600 "
                                     "of its 1567 bytes after 2 whole records, left out"});
}

TEST_F(UsersTest, NoUsersToConvert) {
  for (int renegade_records : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << renegade_records << " Renegade records");
    std::vector<RenegadeUserRecord> users(renegade_records, User("RESERVED", 1));
    // Without a Telegard file: one is created, empty.
    std::filesystem::remove(board.Host(kTelegardUsers));
    Convert(users);
    ASSERT_TRUE(board.Exists(kTelegardUsers));
    EXPECT_TRUE(board.ReadFile(kTelegardUsers).empty());
    // With one: it is emptied, as the board has no users to keep.
    std::vector<UserRecord> existing(2);
    std::fill_n(existing[1].data(), UserRecord::kSize, 0x42);
    board.WriteRecords(kTelegardUsers, existing);
    Convert(users);
    EXPECT_TRUE(board.ReadFile(kTelegardUsers).empty());
  }
}

TEST_F(UsersTest, MissingRenegadeFileStopsWithError2) {
  EXPECT_EQ(ErrorOf([&] { ConvertUsers(board.run); }), kFileNotFound);
}

TEST_F(UsersTest, RenegadeFileIsOnlyRead) {
  board.WriteRecords(kRenegadeUsers, std::vector{User("", 0), User("reader", 1)});
  chmod(board.Host(kRenegadeUsers).c_str(), 0444);
  ConvertUsers(board.run);
  EXPECT_EQ(Converted().size(), 1u);
}

TEST_F(UsersTest, ProgressScreen) {
  const std::string long_name(40, 'L');
  Convert({User("", 0), User(long_name, 1), User("Sam", 2), User("Dee Dee", 3)});
  EXPECT_EQ(board.WindowRow(1), "Processing: Converting user list (USERS.DAT)");
  EXPECT_EQ(board.WindowRow(2), "");
  // The last name shown, padded over the longer one before it.
  EXPECT_EQ(board.WindowRow(3), "User   [Dee Dee                             ]");
  EXPECT_EQ(board.WindowRow(4), "User # [    3/3    ]");
  for (int row = 5; row <= 19; ++row) EXPECT_EQ(board.WindowRow(row), "") << "row " << row;
  const Screen& screen = board.console.screen();
  int top = screen.window_top();
  EXPECT_EQ(screen.At(1, top).attr, 3);
  EXPECT_EQ(screen.At(13, top).attr, 11);
  EXPECT_EQ(screen.At(1, top + 2).attr, 7);    // "User"
  EXPECT_EQ(screen.At(8, top + 2).attr, 8);    // "["
  EXPECT_EQ(screen.At(9, top + 2).attr, 15);   // the name
  EXPECT_EQ(screen.At(44, top + 2).attr, 15);  // its padding
  EXPECT_EQ(screen.At(45, top + 2).attr, 8);   // "]"
  EXPECT_EQ(screen.At(13, top + 3).attr, 15);  // the record number
  EXPECT_EQ(screen.At(14, top + 3).attr, 7);   // "/"
  EXPECT_EQ(screen.At(15, top + 3).attr, 15);  // the count
  EXPECT_EQ(screen.At(20, top + 3).attr, 8);   // "]"
}

TEST_F(UsersTest, ProgressScreenCutsALongName) {
  const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789xyz";
  RenegadeUserRecord u = User("", 1);
  u.SetText(0, 39, long_name);  // longer than its field: read by its length byte
  Convert({User("", 0), u});
  EXPECT_EQ(board.WindowRow(3), "User   [" + long_name.substr(0, 36) + "]");
  EXPECT_EQ(board.WindowRow(4), "User # [    1/1    ]");
}

TEST_F(UsersTest, ProgressScreenWithoutUsers) {
  Convert({User("RESERVED", 0)});
  EXPECT_EQ(board.WindowRow(3), "User   [                                    ]");
  EXPECT_EQ(board.WindowRow(4), "User # [     /     ]");
}

}  // namespace
}  // namespace korva
