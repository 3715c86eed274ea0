// The user list: Renegade record i (from 1) becomes Telegard record i - 1.
// Every user is converted by the same rules, whatever the flags say.
#include "convert/users.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/pipe.h"
#include "convert/configuration_copy.h"
#include "convert/stages.h"
#include "msgbase/calendar.h"
#include "platform/text.h"

namespace korva {

namespace {

using namespace rows;

// The values only the stage can give.
enum UserValue : std::uint32_t {
  kLastCallMidnight,   // UnixTime of midnight of the date text at the source
  kToday,              // today's date as a date text, taken when the field is set
  kDateOfUnixTime,     // the UnixTime at the source as a date text
  kRecordNumber,       // 0 when bit 1 of the source byte is set, else the Renegade record number
  kArchiverExtension,  // the extension of the archiver the source byte names
};

// The Telegard user record (target) from the Renegade one (source), built from
// zero bytes; the bits of 456, 457 and 460 to 462 come from kUserBits.
constexpr CopyRow kUserRows[] = {
    UpperText(0, 0, 36),
    ProperText(37, 37, 36),
    Text(74, 135, 30),
    Text(105, 166, 30),
    Text(136, 197, 10),
    Text(147, 95, 20),
    Text(168, 95, 20),  // the same text as 147
    Text(189, 74, 20),
    StageValue(210, 4, kLastCallMidnight, 126),
    Text(214, 117, 8),
    StageValue(223, 9, kToday),
    Text(232, 108, 8),
    Byte(241, 404),
    StageValue(242, 9, kToday),
    StageValue(251, 9, kDateOfUnixTime, 1559),
    Byte(260, 1563),
    Text(261, 316, 40),
    Text(302, 208, 40),
    Text(343, 244, 40),
    Text(384, 280, 40),
    Text(425, 361, 8),
    Choice(452, BitOf(374, 0), BitOf(371, 4), BitOf(371, 7)),  // 3, 2, 1 or 0
    FlagOfTarget(453, 452),
    Byte(454, 444),
    Byte(455, 445),
    Byte(459, 451),
    Bytes(463, 375, 4),
    Zero(467, 4),
    StageValue(471, 4, kRecordNumber, 373),
    Constant(475, 32),
    Constant(476, 0),
    Constant(477, 47),
    ConstantWord(478, 65535),
    ConstantWord(480, 65535),
    Byte(503, 1543),
    ByteAsWord(504, 449),
    Word(506, 429),
    WordSum(508, 431, 433),  // kept to 16 bits
    ConstantWord(510, 0),
    Constant(512, 0),
    Long(549, 1551),
    Long(553, 1555),
    Constant(557, 2),
    StageValue(590, 4, kArchiverExtension, 1542),
    Byte(594, 1548),
    Constant(595, 0),
    Constant(625, 33),
    ByteAsWord(626, 450),
    Word(628, 423),
    Word(630, 425),
    Word(632, 441),
    Long(634, 409),
    Long(638, 413),
    WordAsLong(642, 439),
    LongDifference(646, 1551, 1555),  // kept to 32 bits; negative when 1555 is larger
    Long(650, 405),
    Word(654, 435),
    Word(656, 427),
    Word(658, 417),
    Word(660, 437),
    Byte(662, 446),
    Byte(663, 447),
    Zero(664, 20),
    ConstantText(684, 8, "ENGLISH"),
};
static_assert(RowsFit(kUserRows, RenegadeUserRecord::kSize, UserRecord::kSize));

// Each set source bit sets the target bit beside it.
constexpr BitRow kUserBits[] = {
    {370, 0, 460, 0}, {370, 1, 460, 1}, {370, 4, 460, 3}, {370, 5, 460, 4}, {370, 6, 460, 7},
    {370, 7, 460, 5}, {371, 0, 461, 0}, {371, 1, 461, 1}, {371, 3, 456, 3}, {371, 5, 456, 4},
    {371, 6, 456, 5}, {372, 1, 457, 7}, {372, 4, 461, 3}, {372, 5, 461, 4}, {372, 6, 461, 5},
    {372, 7, 461, 6}, {373, 0, 457, 0}, {373, 1, 457, 1}, {373, 2, 457, 2}, {373, 4, 457, 4},
    {373, 7, 456, 1},
};

// The last-call date is kept as Renegade's own date text, "MM/DD/YY": Renegade
// writes every date of the user record in that order, and its first-call and
// birth dates go into Telegard's date fields as they stand, so reading this one
// any other way would make the three disagree. A two-digit year goes into the
// century that makes the date one a UnixTime can hold: 70 to 99 are 1970 to
// 1999 and 00 to 37 are 2000 to 2037. A year 38 to 69 (which no UnixTime
// reaches whole), a text that is not three two-digit numbers, a month not 1
// to 12 or a day not 1 to 31 (the empty date of a user who never called, a
// damaged record) give 0, no date, rather than some made-up day that a sysop
// would take for a real last call.
UnixTime LastCallMidnight(const std::string& text) {
  auto number = [&text](std::size_t at) -> int {
    if (at + 2 > text.size()) return -1;
    char tens = text[at], ones = text[at + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
    return (tens - '0') * 10 + (ones - '0');
  };
  int month = number(0), day = number(3), year = number(6);
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  if (year >= 70) {
    year += 1900;
  } else if (year >= 0 && year <= 37) {
    year += 2000;
  } else {
    return 0;
  }
  return DateToUnix(static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                    static_cast<std::uint16_t>(day), 0, 0, 0);
}

std::string DateText(UnixTime time) {
  CountedString text;
  FormatUnixDate(time, kDateMonthDayYear, text);
  return text;
}

// The date text of a time, the last one made kept: every user of a run is
// converted on the same day, within the same few seconds.
class DateTexts {
 public:
  const std::string& Of(UnixTime time) {
    if (!known_ || time != time_) {
      text_ = DateText(time);
      time_ = time;
      known_ = true;
    }
    return text_;
  }

 private:
  bool known_ = false;
  UnixTime time_ = 0;
  std::string text_;
};

UserRecord BuildUserRecord(const Host& host, const RenegadeUserRecord& source,
                           std::int32_t record_number, const RenegadeConfig& config,
                           DateTexts& today) {
  UserRecord user;
  ApplyCopyRows(kUserRows, source, user, [&](const CopyRow& row, UserRecord& target) {
    switch (static_cast<UserValue>(row.value)) {
      case kLastCallMidnight:
        target.SetI32At(row.target, LastCallMidnight(source.TextAt(row.source)));
        break;
      case kToday:
        target.SetTextAt(row.target, 8, today.Of(UnixNow(host)));
        break;
      case kDateOfUnixTime:
        target.SetTextAt(row.target, 8, DateText(source.I32At(row.source)));
        break;
      case kRecordNumber:
        target.SetI32At(row.target, source.BitAt(row.source, 1) ? 0 : record_number);
        break;
      case kArchiverExtension: {
        // Archiver 0 or above 8 names no archiver of the table. Renegade
        // treats such a caller as having chosen its first archiver, the
        // board's main format, and so does the conversion: the caller keeps
        // getting the archives they got before rather than none at all.
        int archiver = source.U8At(row.source);
        if (archiver < 1 || archiver > 8) archiver = 1;
        target.SetTextAt(row.target, 3, config.archiverExtension(archiver));
        break;
      }
    }
  });
  ApplyBitRows(kUserBits, source, user);
  return user;
}

// The users are taken a batch at a time: while the stage shows and writes
// one batch, the next one's records are built beside it.
constexpr std::int32_t kUsersAtOnce = 64;

struct UserBatch {
  std::int32_t first = 0;  // the Renegade record number of the first user
  std::int32_t read = 0;   // the users read
  std::vector<RenegadeUserRecord> users = std::vector<RenegadeUserRecord>(kUsersAtOnce);
  std::vector<UserRecord> records = std::vector<UserRecord>(kUsersAtOnce);
  // A user that could not be read: the run stops there once those before
  // it are written, as when each user is read in turn.
  std::exception_ptr failed;
};

void ReadBatch(File& source, std::int32_t first, std::int32_t count, UserBatch& batch) {
  batch.first = first;
  batch.read = 0;
  batch.failed = nullptr;
  try {
    for (; batch.read < kUsersAtOnce && first + batch.read < count; ++batch.read) {
      source.Seek(first + batch.read);
      source.Read(batch.users[static_cast<std::size_t>(batch.read)].data(), 1);
    }
  } catch (...) {
    batch.failed = std::current_exception();
  }
}

void BuildBatch(const Run& run, DateTexts& today, UserBatch& batch) {
  for (std::int32_t j = 0; j < batch.read; ++j) {
    const auto at = static_cast<std::size_t>(j);
    batch.records[at] =
        BuildUserRecord(run.host, batch.users[at], batch.first + j, run.renegade_config, today);
  }
}

}  // namespace

void ConvertUsers(Run& run) {
  Console& console = run.console;
  ClearWindow(console);
  WritePipeAt(console, 1, 1, "|03Processing: |11Converting user list (USERS.DAT)");
  WritePipeAt(console, 1, 3, "|07User   |08[                                    ]");
  WritePipeAt(console, 1, 4, "|07User # |08[     |07/     |08]");

  File source = File::OpenRead(run.host, run.renegade_config.dataDir() + "USERS.DAT",
                               RenegadeUserRecord::kSize);
  TelegardStore& store = run.telegard;
  store.OpenUsers();

  auto count = static_cast<std::int32_t>(source.Size());
  const std::string last = "|15" + PadRight(NumberToText(count - 1), ' ', 5);
  DateTexts today;
  UserBatch batches[2];
  UserBatch* batch = &batches[0];
  UserBatch* next = &batches[1];
  if (count > 1) {
    ReadBatch(source, 1, count, *batch);
    BuildBatch(run, today, *batch);
  }
  for (std::int32_t first = 1; first < count; first += kUsersAtOnce) {
    // The next batch is read here and built once this one is written.
    const bool more = first + kUsersAtOnce < count && !batch->failed;
    if (more) ReadBatch(source, first + kUsersAtOnce, count, *next);
    for (std::int32_t j = 0; j < batch->read; ++j) {
      const std::int32_t i = first + j;
      const RenegadeUserRecord& user = batch->users[static_cast<std::size_t>(j)];
      WritePipeAt(console, 9, 3, "|15" + PadRight(user.Text(0), ' ', 36));
      WritePipeAt(console, 9, 4, "|15" + PadLeft(NumberToText(i), ' ', 5));
      WritePipeAt(console, 15, 4, last);
      // Renegade's record 0 is its own.
      store.WriteUserRecord(i - 1, batch->records[static_cast<std::size_t>(j)]);
    }
    if (batch->failed) std::rethrow_exception(batch->failed);
    if (!more) break;
    BuildBatch(run, today, *next);
    std::swap(batch, next);
  }

  store.CloseUsers();
  source.Close();
  run.report.Say(std::to_string(count > 1 ? count - 1 : 0) + " users converted from " +
                 std::to_string(count) + " Renegade records (record 0 is Renegade's own)");
}

}  // namespace korva
