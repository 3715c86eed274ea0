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
#include "platform/host/clock.h"
#include "platform/host/error.h"
#include "support/board.h"
#include "support/errors.h"
#include "support/fields.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;

using testing::TestBoard;

constexpr const char* kRenegadeUsers = "C:\\RG\\DATA\\USERS.DAT";
constexpr const char* kTelegardUsers = "C:\\TG\\DATA\\USERS.DAT";

namespace ru = rg::user;
namespace tu = tg::user;
using testing::HexIn;
using testing::NumberIn;
using testing::SetField;
using testing::SignedIn;
using testing::TextIn;

// Each source bit that sets a target bit.
struct BitCopy {
  // Field names a record byte or run of bytes by its offset, and bits count from 0 at the low end,
  // so bit 7 is 0x80.
  Field source;
  int source_bit;
  Field target;
  int target_bit;
};
// Bits do not keep their place: kFlags bit 6 moves to bit 7 while bit 7 moves to bit 5. No two
// rows share a target, so the result for several source bits is the plain union of their rows. A
// source bit without a row, such as kStatus bit 2, must set nothing in the bytes of kBitBytes.
const BitCopy kBits[] = {
    {ru::kFlags, 0, tu::kFlags, 0},
    {ru::kFlags, 1, tu::kFlags, 1},
    {ru::kFlags, 4, tu::kFlags, 3},
    {ru::kFlags, 5, tu::kFlags, 4},
    {ru::kFlags, 6, tu::kFlags, 7},
    {ru::kFlags, 7, tu::kFlags, 5},
    {ru::kStatus, 0, tu::kOptions, 0},
    {ru::kStatus, 1, tu::kOptions, 1},
    {ru::kStatus, 3, tu::kStatusFlags, 3},
    {ru::kStatus, 5, tu::kStatusFlags, 4},
    {ru::kStatus, 6, tu::kStatusFlags, 5},
    {ru::kOptions, 1, tu::kAccountFlags, 7},
    {ru::kOptions, 4, tu::kOptions, 3},
    {ru::kOptions, 5, tu::kOptions, 4},
    {ru::kOptions, 6, tu::kOptions, 5},
    {ru::kOptions, 7, tu::kOptions, 6},
    {ru::kAccountFlags, 0, tu::kAccountFlags, 0},
    {ru::kAccountFlags, 1, tu::kAccountFlags, 1},
    {ru::kAccountFlags, 2, tu::kAccountFlags, 2},
    {ru::kAccountFlags, 4, tu::kAccountFlags, 4},
    {ru::kAccountFlags, 7, tu::kStatusFlags, 1},
};
// The Renegade bytes of flag bits, and the Telegard ones they set.
const Field kSourceBitBytes[] = {ru::kFlags, ru::kStatus, ru::kOptions, ru::kAccountFlags,
                                 ru::kSysopLevel};
// kMoreOptions is the target of no row in kBits; it is listed so that a bit straying into it is
// noticed.
const Field kBitBytes[] = {tu::kStatusFlags, tu::kAccountFlags, tu::kFlags, tu::kOptions,
                           tu::kMoreOptions};

// A different three-character text for each archiver, so the output tells which table entry was
// read.
std::string Extension(int n) {
  return "AR" + std::to_string(n);
}

// GoogleTest builds a new fixture for each test, so config entries, settings and files changed
// through board do not carry over to the next one.
class UsersTest : public ::testing::Test {
 protected:
  // The clock is fixed before a conversion runs, because the stage writes today's date into some
  // fields; DatesWrittenAsMonthDayYear expects 07/04/96 from it.
  UsersTest() {
    board.run.host.settings.fixed_now = DateTime{1996, 7, 4, 13, 5, 9};
    // Archivers are numbered from 1 and n is multiplied as it stands, so the entry of archiver 1
    // lies one entry size past kArchiverTable.
    for (int n = 1; n <= 8; ++n) {
      board.run.renegade_config.SetTextAt(
          rg::config::kArchiverTable + rg::config::kArchiverEntrySize * n, 3, Extension(n));
    }
  }

  // A user with different bytes at almost every offset, the texts made
  // readable, the flag bytes clear and a valid archiver.
  static RenegadeUserRecord User(const std::string& name, int seed) {
    // The fill comes first and the named fields are set over it. In the other order the pattern
    // would overwrite the texts and the flag bytes.
    RenegadeUserRecord user;
    for (std::size_t i = 0; i < user.size(); ++i) {
      // The cast keeps the low eight bits: with seed 7 the bytes run 7, 36, 65, and at i = 9 the
      // sum 268 becomes 12. As 29 is odd, a value comes back only after 256 bytes, so a field
      // copied from a wrong nearby offset shows up.
      user.SetU8At(i, static_cast<std::uint8_t>(seed + 29 * i));
    }
    SetField(user, ru::kName, name);
    SetField(user, ru::kRealName, name);
    SetField(user, ru::kLastOn, "05/09/95");
    // Clear flags let a test set just the bits it is about. Left to the pattern, kAccountFlags bit
    // 1 could be set and would clear the Telegard record number.
    for (Field flags : kSourceBitBytes) SetField(user, flags, 0u);
    SetField(user, ru::kArchiver, 1u);
    return user;
  }

  // The first element lands in Renegade record 0, which is not converted, so callers put a
  // placeholder there. A Telegard file already on the board is left for the stage to deal with.
  void Convert(const std::vector<RenegadeUserRecord>& users) {
    board.WriteRecords(kRenegadeUsers, users);
    ConvertUsers(board.run);
  }
  // Element i comes from users[i + 1] of the list given to Convert.
  std::vector<UserRecord> Converted() const {
    return board.ReadRecords<UserRecord::kSize>(kTelegardUsers);
  }

  TestBoard board;
};

// The fields the stage sets to a value of its own, and every byte outside
// the named fields zero. (What each field copies from the Renegade record is
// checked against the sample board's generator, sample_board_test.cpp.)
TEST_F(UsersTest, ConstantsAndUnnamedBytes) {
  // The patterned source is what gives the checks for zero their force: a byte copied across by
  // mistake would rarely happen to be zero.
  RenegadeUserRecord user = User("john smith", 7);
  SetField(user, ru::kPhone, "403-555-0199");
  user.SetTextAt(ru::kNote.offset, 60, std::string(50, 'n'));  // longer than Telegard's 40
  Convert({User("RESERVED", 200), user});

  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), 1u);
  const UserRecord& u = out[0];
  struct Constant {
    Field field;
    std::uint64_t value;
  };
  const Constant constants[] = {
      {tu::kFieldFill, 32},       {tu::kFillColour, 0},    {tu::kDateSeparator, 47},
      {tu::kMessageScan, 0xFFFF}, {tu::kFileScan, 0xFFFF}, {tu::kMailWaiting, 0},
      {tu::kTimesChatted, 0},     {tu::kHelpLevel, 2},     {tu::kProtocol, 0},
      {tu::kCommandPrefix, 33},   {tu::kMoreOptions, 0},
  };
  for (const Constant& c : constants) {
    EXPECT_EQ(NumberIn(u, c.field), c.value) << "offset " << c.field.offset;
  }
  EXPECT_EQ(HexIn(u, tu::kAcFlags), "00000000");
  // HexIn gives two digits per byte, hence twice the size of the field.
  EXPECT_EQ(HexIn(u, tu::kReserved), std::string(2 * tu::kReserved.size, '0'));
  EXPECT_EQ(TextIn(u, tu::kLanguage), "ENGLISH");
  // The one Renegade phone number fills both Telegard phone fields.
  EXPECT_EQ(TextIn(u, tu::kPhone), "403-555-0199");
  EXPECT_EQ(TextIn(u, tu::kDataPhone), "403-555-0199");
  EXPECT_EQ(TextIn(u, tu::kNote), std::string(40, 'n'));
  // Looks at the bytes between the fields, which a check by field would never reach.
  for (std::size_t at = 0; at < UserRecord::kSize; ++at) {
    if (!InsideAField(tu::kFields, at)) {
      EXPECT_EQ(u.U8At(at), 0) << "byte " << at;
    }
  }
}

TEST_F(UsersTest, NamesAreCased) {
  struct Case {
    std::string name, real_name, upper, proper;
  };
  // The name goes to upper case throughout. In the real name a letter is raised at the start or
  // after a space and lowered elsewhere, so the hyphen and apostrophe of "mary-ann o'neil" start
  // no new word, and a double space is kept. In "\x84ke" the escape ends before the k, which stays
  // small because the byte 0x84 already holds the first place. An empty name still yields a
  // record.
  const Case cases[] = {
      {"john smith", "mary-ann o'neil", "JOHN SMITH", "Mary-ann O'neil"},
      {"DARK Avenger", "JOHN  MCDONALD jr.", "DARK AVENGER", "John  Mcdonald Jr."},
      {"n\x84ke 2000", "\x84ke 99", "N\x84KE 2000", "\x84ke 99"},  // only a to z change case
      {"", "", "", ""},
  };
  // Takes up record 0, so that cases[i] ends up in out[i].
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User(c.name, 1);
    SetField(u, ru::kRealName, c.real_name);
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  // An ASSERT rather than an EXPECT, since the loop below indexes both lists with the same i and
  // would run past the end of a shorter one.
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(TextIn(out[i], tu::kName), cases[i].upper);
    EXPECT_EQ(TextIn(out[i], tu::kRealName), cases[i].proper);
  }
}

TEST_F(UsersTest, BitTable) {
  // One user per source bit 0 to 7 of each byte of flag bits, that bit alone set.
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (Field byte : kSourceBitBytes) {
    for (int bit = 0; bit < 8; ++bit) {
      // The seed differs from user to user, so the rest of the record varies too and a target bit
      // taken from some other byte does not pass unnoticed.
      RenegadeUserRecord u = User("bit", byte.offset + bit);
      u.SetBitAt(byte.offset, bit, true);
      users.push_back(u);
    }
  }
  RenegadeUserRecord all = User("all", 9);
  // Setting the bits together shows that no source bit suppresses or clears the target of another.
  for (Field byte : kSourceBitBytes) SetField(all, byte, 0xFFu);
  users.push_back(all);
  Convert(users);
  std::vector<UserRecord> out = Converted();
  // Five source bytes of eight bits make 40 users, and the one with all bits set is the last,
  // out[40].
  ASSERT_EQ(out.size(), 41u);
  for (std::size_t i = 0; i < std::size(kSourceBitBytes); ++i) {
    const Field byte = kSourceBitBytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(::testing::Message() << "source " << byte.offset << "." << bit);
      // Follows the order in which the users were built: bit 4 of kOptions, the byte at index 2,
      // is out[2 * 8 + 4], or out[20].
      const UserRecord& u = out[i * 8 + static_cast<std::size_t>(bit)];
      // Starts with its bits clear and gains those of the matching rows, so for a bit without a
      // row, as with all of kSysopLevel, it demands zero in each target byte.
      UserRecord expected;
      for (const BitCopy& b : kBits) {
        if (b.source.offset == byte.offset && b.source_bit == bit)
          expected.SetBitAt(b.target.offset, b.target_bit, true);
      }
      // Goes through the whole of kBitBytes, not just the byte named in the row, so a bit that
      // also lands elsewhere fails the test.
      for (Field at : kBitBytes) {
        EXPECT_EQ(NumberIn(u, at), NumberIn(expected, at)) << "target " << at.offset;
      }
    }
  }
  UserRecord every;
  for (const BitCopy& b : kBits) every.SetBitAt(b.target.offset, b.target_bit, true);
  for (Field at : kBitBytes) {
    EXPECT_EQ(NumberIn(out[40], at), NumberIn(every, at)) << "all bits, target " << at.offset;
  }
  // Says outright what the loop above derives from kBits, so a row added there for kMoreOptions
  // would fail here.
  EXPECT_EQ(NumberIn(out[40], tu::kMoreOptions), 0u);
}

TEST_F(UsersTest, AccessLevelAndRecordNumberRules) {
  struct Case {
    const char* what;
    int status, account_flags, sysop_level;
    int level, has_level;  // the Telegard access level and staff flag
    bool keeps_number;     // the Telegard record number is the Renegade one
  };
  // The highest level wins: sysop level bit 0 gives 3, else status bit 4 gives 2, else status bit
  // 7 gives 1, else 0. Status 0x90 has bits 7 and 4 set and so gives 2. The rows 0x6F, 0xFE and
  // 0xFD set every bit but the deciding ones, to show that the others have no say. The record
  // number depends on account flag bit 1 alone, whatever the level.
  const Case cases[] = {
      {"no bits", 0x00, 0x00, 0x00, 0, 0, true},
      {"status bit 7 alone", 0x80, 0x00, 0x00, 1, 1, true},
      {"status bit 4 alone", 0x10, 0x00, 0x00, 2, 1, true},
      {"status bit 4 over bit 7", 0x90, 0x00, 0x00, 2, 1, true},
      {"sysop level bit 0 alone", 0x00, 0x00, 0x01, 3, 1, true},
      {"sysop level bit 0 over both", 0x90, 0x00, 0x01, 3, 1, true},
      {"other bits of the status and sysop level", 0x6F, 0x00, 0xFE, 0, 0, true},
      {"account flag bit 1 clears the number", 0x00, 0x02, 0x00, 0, 0, false},
      {"other account flags keep it", 0x00, 0xFD, 0x00, 0, 0, true},
      {"account flag bit 1 with a level", 0x80, 0x02, 0x00, 1, 1, false},
  };
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User("user", 3);
    SetField(u, ru::kStatus, static_cast<std::uint64_t>(c.status));
    SetField(u, ru::kAccountFlags, static_cast<std::uint64_t>(c.account_flags));
    SetField(u, ru::kSysopLevel, static_cast<std::uint64_t>(c.sysop_level));
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(NumberIn(out[i], tu::kAccessLevel), std::uint64_t(cases[i].level));
    EXPECT_EQ(NumberIn(out[i], tu::kStaff), std::uint64_t(cases[i].has_level));
    // i + 1 is the record's place in the Renegade file: out[8], the row "other account flags keep
    // it", holds 9, while out[7] before it holds 0.
    EXPECT_EQ(SignedIn(out[i], tu::kRecordNumber),
              cases[i].keeps_number ? static_cast<std::int32_t>(i + 1) : 0);
  }
}

TEST_F(UsersTest, SumsWrapAndDifferencesGoNegative) {
  struct Case {
    int public_posts, private_posts, posts;
    std::uint32_t credit, debit;
    std::int32_t balance;
    int time_bank;
  };
  // Posts are the two counts added modulo 65536: 40000 + 40000 = 80000, less 65536, is 14464. The
  // balance is credit less debit in 32 bits, read as signed: 10 - 25 gives -15, and 0 - 0x80000000
  // gives INT32_MIN. Neither case stops the run or is held at a limit.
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
    SetField(u, ru::kPublicPosts, static_cast<std::uint64_t>(c.public_posts));
    SetField(u, ru::kPrivatePosts, static_cast<std::uint64_t>(c.private_posts));
    SetField(u, ru::kCredit, c.credit);
    SetField(u, ru::kDebit, c.debit);
    SetField(u, ru::kTimeBank, static_cast<std::uint64_t>(c.time_bank));
    // With the top bit set, a widening that carried the sign would give 0xFFFF instead of 0x00FF.
    SetField(u, ru::kDownloadSecurity, 0xFFu);
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i);
    EXPECT_EQ(NumberIn(out[i], tu::kPosts), std::uint64_t(cases[i].posts));
    EXPECT_EQ(SignedIn(out[i], tu::kBalance), cases[i].balance);
    EXPECT_EQ(NumberIn(out[i], tu::kCredit), cases[i].credit);
    EXPECT_EQ(NumberIn(out[i], tu::kDebit), cases[i].debit);
    EXPECT_EQ(NumberIn(out[i], tu::kTimeBank), std::uint64_t(cases[i].time_bank));  // high half 0
    EXPECT_EQ(NumberIn(out[i], tu::kDownloadSecurity), 0x00FFu);                    // byte widened
  }
}

TEST_F(UsersTest, LastCallDateText) {
  struct Case {
    std::string text;
    UnixTime midnight;
  };
  // A two-digit year from 70 to 99 belongs to the 1900s. Text that does not make a date gives 0
  // and does not stop the conversion; 0 is also the true value of 01/01/70, so the result alone
  // cannot tell the two apart. That 01/01/70 comes out as exactly 0 also shows that no time zone
  // offset is applied.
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
    // The text in kLastOn feeds Telegard's kLastOnTime. Telegard's own kLastOn text comes from
    // another source field, kLastCall, as the next test shows.
    SetField(u, ru::kLastOn, c.text);
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(SignedIn(out[i], tu::kLastOnTime), cases[i].midnight)
        << "\"" << cases[i].text << "\"";
  }
}

TEST_F(UsersTest, DatesWrittenAsMonthDayYear) {
  struct Case {
    std::int32_t time;
    const char* text;
  };
  // 800'000'000 falls at 06:13:20 on its day, and the time of day is dropped. 946'684'800 is the
  // very first second of 2000, so a zone behind UTC would turn it into 12/31/99. The largest
  // 32-bit time is still written, with year 38, although LastCallDateText reads such a year back
  // as 0.
  const Case cases[] = {{800'000'000, "05/09/95"},
                        {0, "01/01/70"},
                        {946'684'800, "01/01/00"},
                        {2'147'483'647, "01/19/38"}};
  std::vector<RenegadeUserRecord> users = {User("", 0)};
  for (const Case& c : cases) {
    RenegadeUserRecord u = User("user", 13);
    // User gives each record the same kLastOn text, 05/09/95, so the differing results can only
    // come from this time.
    u.SetI32(ru::kLastCall.offset, c.time);
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(TextIn(out[i], tu::kLastOn), cases[i].text);
    EXPECT_EQ(TextIn(out[i], tu::kLastUpdate), "07/04/96");  // today, from the clock
    EXPECT_EQ(TextIn(out[i], tu::kPasswordChanged), "07/04/96");
  }
}

TEST_F(UsersTest, ArchiverExtension) {
  struct Case {
    int archiver;
    std::string extension;
  };
  // Numbers 1 to 8 pick their own entry. Those on either side, 0 and 9, and the largest byte, 255,
  // must not be used to reach outside the table.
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
    SetField(u, ru::kArchiver, static_cast<std::uint64_t>(c.archiver));
    users.push_back(u);
  }
  Convert(users);
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(TextIn(out[i], tu::kArchiverExtension), cases[i].extension)
        << "archiver " << cases[i].archiver;
  }
}

TEST_F(UsersTest, ArchiverWithoutExtensionGivesNone) {
  // Replaces the "AR1" set by the constructor. Archiver 0 falls back to this first entry, and an
  // empty extension there is passed on as it is: the search does not go on to "AR2".
  board.run.renegade_config.SetText(rg::config::kFirstArchiverExtension.offset, 3, "");
  RenegadeUserRecord u = User("user", 17);
  SetField(u, ru::kArchiver, 0u);
  Convert({User("", 0), u});
  // at() throws if no record was written, where [] would read outside the vector.
  EXPECT_EQ(TextIn(Converted().at(0), tu::kArchiverExtension), "");
}

TEST_F(UsersTest, RecordsShiftByOne) {
  Convert({User("SYSOP RESERVED", 1), User("first", 2), User("second", 3), User("third", 4)});
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(TextIn(out[0], tu::kName), "FIRST");
  EXPECT_EQ(TextIn(out[1], tu::kName), "SECOND");
  EXPECT_EQ(TextIn(out[2], tu::kName), "THIRD");
  // The stored number counts from 1 while the place in the file counts from 0, so the record at
  // place 2 says 3.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SignedIn(out[i], tu::kRecordNumber), i + 1);
}

// Many users, the records of each batch built while the one before is
// written: the file and the screen are those of converting them in turn.
TEST_F(UsersTest, UsersBuiltBesideTheWritingAreThoseBuiltInTurn) {
  std::vector<RenegadeUserRecord> users;
  // The seed changes with i, so records swapped or mixed between batches would change the bytes of
  // the file.
  for (int i = 0; i < 1000; ++i) users.push_back(User("user " + std::to_string(i), i));
  board.WriteRecords(kRenegadeUsers, users);
  // The run with one thread sets the reference for both the file and the screen.
  board.run.host.settings.threads = 1;
  ConvertUsers(board.run);
  const std::vector<std::uint8_t> in_turn = board.ReadFile(kTelegardUsers);
  // Saved before the second run, which draws over the same rows.
  const std::string row3 = board.WindowRow(3), row4 = board.WindowRow(4);

  board.run.host.settings.threads = 4;
  // Without this the first run's file would still be there, and a second run that wrote nothing
  // would pass.
  std::filesystem::remove(board.Host(kTelegardUsers));
  ConvertUsers(board.run);
  EXPECT_EQ(board.ReadFile(kTelegardUsers), in_turn);
  // Guards against two runs that agree with each other but both lose users: 1000 records less
  // record 0.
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
  // Each old record is filled with its own byte, 0x60 to 0x64, so none of them can be taken for a
  // converted user.
  for (int r = 0; r < 5; ++r) std::fill_n(existing[r].data(), UserRecord::kSize, 0x60 + r);
  board.WriteRecords(kTelegardUsers, existing);
  Convert({User("", 0), User("one", 1), User("two", 2)});
  std::vector<UserRecord> out = Converted();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(TextIn(out[0], tu::kName), "ONE");
  EXPECT_EQ(TextIn(out[1], tu::kName), "TWO");
  // Counts bytes rather than records, so a leftover shorter than one record fails too.
  EXPECT_EQ(board.ReadFile(kTelegardUsers).size(), 2 * UserRecord::kSize);
}

// A partial record at the end of Renegade's list is no user: it is left out,
// and the run says so among its warnings.
TEST_F(UsersTest, PartialRecordAtTheEndIsLeftOutWithAWarning) {
  board.WriteRecords(kRenegadeUsers, std::vector{User("", 0), User("one", 1)});
  // The stream is a temporary, closed at the end of the statement, so the 600 bytes are in the
  // file before the conversion opens it.
  std::ofstream(board.Host(kRenegadeUsers), std::ios::app) << std::string(600, 'x');
  ConvertUsers(board.run);
  ASSERT_EQ(Converted().size(), 1u);
  // Compares the entire list, so an extra warning fails as well. The 2 whole records include
  // record 0, which is why just one user was converted.
  EXPECT_EQ(board.run.report.warnings,
            std::vector<std::string>{"C:\\RG\\DATA\\USERS.DAT ends in a partial record: 600 "
                                     "of its 1567 bytes after 2 whole records, left out"});
}

TEST_F(UsersTest, NoUsersToConvert) {
  // An empty file and one holding only record 0 must come to the same result: no users.
  for (int renegade_records : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << renegade_records << " Renegade records");
    // The parentheses matter: they ask for that number of copies, none or one.
    std::vector<RenegadeUserRecord> users(renegade_records, User("RESERVED", 1));
    // Without a Telegard file: one is created, empty.
    std::filesystem::remove(board.Host(kTelegardUsers));
    Convert(users);
    ASSERT_TRUE(board.Exists(kTelegardUsers));
    EXPECT_TRUE(board.ReadFile(kTelegardUsers).empty());
    // With one: it is emptied, as the board has no users to keep.
    std::vector<UserRecord> existing(2);
    // Gives the old file content that is plainly not zero, to be cleared by the second conversion.
    std::fill_n(existing[1].data(), UserRecord::kSize, 0x42);
    board.WriteRecords(kTelegardUsers, existing);
    Convert(users);
    EXPECT_TRUE(board.ReadFile(kTelegardUsers).empty());
  }
}

TEST_F(UsersTest, MissingRenegadeFileStopsWithError2) {
  // No test data was written, so the Renegade list does not exist when the stage tries to read it.
  EXPECT_EQ(ErrorOf([&] { ConvertUsers(board.run); }), kFileNotFound);
}

TEST_F(UsersTest, RenegadeFileIsOnlyRead) {
  board.WriteRecords(kRenegadeUsers, std::vector{User("", 0), User("reader", 1)});
  // Comes after WriteRecords, which needs to write the file. From here on, opening it for writing
  // is refused to an ordinary account, so a stage that asked for more than reading would fail.
  chmod(board.Host(kRenegadeUsers).c_str(), 0444);
  ConvertUsers(board.run);
  EXPECT_EQ(Converted().size(), 1u);
}

TEST_F(UsersTest, ProgressScreen) {
  // Fills the name area from edge to edge, so that letters left behind by the shorter names after
  // it would be seen.
  const std::string long_name(40, 'L');
  Convert({User("", 0), User(long_name, 1), User("Sam", 2), User("Dee Dee", 3)});
  EXPECT_EQ(board.WindowRow(1), "Processing: Converting user list (USERS.DAT)");
  EXPECT_EQ(board.WindowRow(2), "");
  // The last name shown, padded over the longer one before it.
  EXPECT_EQ(board.WindowRow(3), "User   [Dee Dee                             ]");
  // The number is set to the right in five columns and the count to the left in five, which keeps
  // the slash in place as the digits grow.
  EXPECT_EQ(board.WindowRow(4), "User # [    3/3    ]");
  for (int row = 5; row <= 19; ++row) EXPECT_EQ(board.WindowRow(row), "") << "row " << row;
  const Screen& screen = board.console.screen();
  // Screen rows are absolute while WindowRow counts from 1 at the top of the window, so
  // WindowRow(3) is top + 2 here.
  int top = screen.window_top();
  EXPECT_EQ(screen.At(1, top).attr, 3);
  // "Processing: " takes twelve columns, so column 13 is where the second colour begins.
  EXPECT_EQ(screen.At(13, top).attr, 11);
  EXPECT_EQ(screen.At(1, top + 2).attr, 7);    // "User"
  EXPECT_EQ(screen.At(8, top + 2).attr, 8);    // "["
  EXPECT_EQ(screen.At(9, top + 2).attr, 15);   // the name
  // The name area spans columns 9 to 44, 36 in all, and the padding has the colour of the name.
  EXPECT_EQ(screen.At(44, top + 2).attr, 15);  // its padding
  EXPECT_EQ(screen.At(45, top + 2).attr, 8);   // "]"
  EXPECT_EQ(screen.At(13, top + 3).attr, 15);  // the record number
  EXPECT_EQ(screen.At(14, top + 3).attr, 7);   // "/"
  EXPECT_EQ(screen.At(15, top + 3).attr, 15);  // the count
  EXPECT_EQ(screen.At(20, top + 3).attr, 8);   // "]"
}

TEST_F(UsersTest, ProgressScreenCutsALongName) {
  // 39 characters, of which the first 36 fit: the row ends with the 9, and "xyz" is dropped
  // without pushing the bracket along.
  const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789xyz";
  RenegadeUserRecord u = User("", 1);
  u.SetTextAt(ru::kName.offset, 39, long_name);  // longer than its field: read by its length byte
  Convert({User("", 0), u});
  EXPECT_EQ(board.WindowRow(3), "User   [" + long_name.substr(0, 36) + "]");
  EXPECT_EQ(board.WindowRow(4), "User # [    1/1    ]");
}

TEST_F(UsersTest, ProgressScreenWithoutUsers) {
  // Record 0 is not shown as a user either: both rows keep their frame with blanks inside, and the
  // counter does not read 0/0.
  Convert({User("RESERVED", 0)});
  EXPECT_EQ(board.WindowRow(3), "User   [                                    ]");
  EXPECT_EQ(board.WindowRow(4), "User # [     /     ]");
}

}  // namespace
}  // namespace korva
