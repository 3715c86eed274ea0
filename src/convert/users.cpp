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
#include "platform/host/text.h"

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

namespace tg_user = tg::user;
namespace rg_user = rg::user;

// The Telegard user record (target) from the Renegade one (source), built from
// zero bytes; the bits of the flag bytes come from kUserBits.
constexpr CopyRow kUserRows[] = {
    UpperText(tg_user::kName, rg_user::kName),
    ProperText(tg_user::kRealName, rg_user::kRealName),
    Text(tg_user::kStreet, rg_user::kStreet),
    Text(tg_user::kCityState, rg_user::kCityState),
    Text(tg_user::kZipCode, rg_user::kZipCode),
    Text(tg_user::kPhone, rg_user::kPhone),
    Text(tg_user::kDataPhone, rg_user::kPhone),  // the same text as the phone
    Text(tg_user::kPassword, rg_user::kPassword),
    StageValue(tg_user::kLastOnTime, kLastCallMidnight, rg_user::kLastOn),
    Text(tg_user::kFirstOn, rg_user::kFirstOn),
    StageValue(tg_user::kLastUpdate, kToday),
    Text(tg_user::kBirthDate, rg_user::kBirthDate),
    Byte(tg_user::kSecurityLevel, rg_user::kSecurityLevel),
    StageValue(tg_user::kPasswordChanged, kToday),
    StageValue(tg_user::kLastOn, kDateOfUnixTime, rg_user::kLastCall),
    Byte(tg_user::kTimeOnLastCall, rg_user::kTimeOnLastCall),
    Text(tg_user::kNote, rg_user::kNote),
    Text(tg_user::kUserDefined1, rg_user::kUserDefined1),
    Text(tg_user::kUserDefined2, rg_user::kUserDefined2),
    Text(tg_user::kUserDefined3, rg_user::kUserDefined3),
    Text(tg_user::kEmulation, rg_user::kEmulation),
    Choice(tg_user::kAccessLevel, BitOf(rg_user::kSysopLevel, 0), BitOf(rg_user::kStatus, 4),
           BitOf(rg_user::kStatus, 7)),  // 3, 2, 1 or 0
    FlagOfTarget(tg_user::kStaff, tg_user::kAccessLevel),
    Byte(tg_user::kLineLength, rg_user::kLineLength),
    Byte(tg_user::kPageLength, rg_user::kPageLength),
    Byte(tg_user::kSex, rg_user::kSex),
    Bytes(tg_user::kArFlags, rg_user::kArFlags),
    Zero(tg_user::kAcFlags),
    StageValue(tg_user::kRecordNumber, kRecordNumber, rg_user::kAccountFlags),
    Constant(tg_user::kFieldFill, 32),
    Constant(tg_user::kFillColour, 0),
    Constant(tg_user::kDateSeparator, 47),
    ConstantWord(tg_user::kMessageScan, 65535),
    ConstantWord(tg_user::kFileScan, 65535),
    Byte(tg_user::kColourScheme, rg_user::kColourScheme),
    ByteAsWord(tg_user::kDownloadSecurity, rg_user::kDownloadSecurity),
    Word(tg_user::kCalls, rg_user::kCalls),
    WordSum(tg_user::kPosts, rg_user::kPublicPosts, rg_user::kPrivatePosts),  // kept to 16 bits
    ConstantWord(tg_user::kMailWaiting, 0),
    Constant(tg_user::kTimesChatted, 0),
    Long(tg_user::kCredit, rg_user::kCredit),
    Long(tg_user::kDebit, rg_user::kDebit),
    Constant(tg_user::kHelpLevel, 2),
    StageValue(tg_user::kArchiverExtension, kArchiverExtension, rg_user::kArchiver),
    Byte(tg_user::kExpert, rg_user::kExpert),
    Constant(tg_user::kProtocol, 0),
    Constant(tg_user::kCommandPrefix, 33),
    ByteAsWord(tg_user::kExpiry, rg_user::kExpiry),
    Word(tg_user::kUploads, rg_user::kUploads),
    Word(tg_user::kDownloads, rg_user::kDownloads),
    Word(tg_user::kTimeBankAdded, rg_user::kTimeBankAdded),
    Long(tg_user::kUploadedK, rg_user::kUploadedK),
    Long(tg_user::kDownloadedK, rg_user::kDownloadedK),
    WordAsLong(tg_user::kTimeBank, rg_user::kTimeBank),
    // Kept to 32 bits; negative when the debit is larger.
    LongDifference(tg_user::kBalance, rg_user::kCredit, rg_user::kDebit),
    Long(tg_user::kTotalTime, rg_user::kTotalTime),
    Word(tg_user::kFeedback, rg_user::kFeedback),
    Word(tg_user::kCallsToday, rg_user::kCallsToday),
    Word(tg_user::kTimeToday, rg_user::kTimeToday),
    Word(tg_user::kFilePoints, rg_user::kFilePoints),
    Byte(tg_user::kLastMessageArea, rg_user::kLastMessageArea),
    Byte(tg_user::kLastFileArea, rg_user::kLastFileArea),
    Zero(tg_user::kReserved),
    ConstantText(tg_user::kLanguage, "ENGLISH"),
};
static_assert(RowsFit(kUserRows, RenegadeUserRecord::kSize, UserRecord::kSize));

// Each set source bit sets the target bit beside it.
constexpr BitRow kUserBits[] = {
    SetsBit(rg_user::kFlags, 0, tg_user::kFlags, 0),
    SetsBit(rg_user::kFlags, 1, tg_user::kFlags, 1),
    SetsBit(rg_user::kFlags, 4, tg_user::kFlags, 3),
    SetsBit(rg_user::kFlags, 5, tg_user::kFlags, 4),
    SetsBit(rg_user::kFlags, 6, tg_user::kFlags, 7),
    SetsBit(rg_user::kFlags, 7, tg_user::kFlags, 5),
    SetsBit(rg_user::kStatus, 0, tg_user::kOptions, 0),
    SetsBit(rg_user::kStatus, 1, tg_user::kOptions, 1),
    SetsBit(rg_user::kStatus, 3, tg_user::kStatusFlags, 3),
    SetsBit(rg_user::kStatus, 5, tg_user::kStatusFlags, 4),
    SetsBit(rg_user::kStatus, 6, tg_user::kStatusFlags, 5),
    SetsBit(rg_user::kOptions, 1, tg_user::kAccountFlags, 7),
    SetsBit(rg_user::kOptions, 4, tg_user::kOptions, 3),
    SetsBit(rg_user::kOptions, 5, tg_user::kOptions, 4),
    SetsBit(rg_user::kOptions, 6, tg_user::kOptions, 5),
    SetsBit(rg_user::kOptions, 7, tg_user::kOptions, 6),
    SetsBit(rg_user::kAccountFlags, 0, tg_user::kAccountFlags, 0),
    SetsBit(rg_user::kAccountFlags, 1, tg_user::kAccountFlags, 1),
    SetsBit(rg_user::kAccountFlags, 2, tg_user::kAccountFlags, 2),
    SetsBit(rg_user::kAccountFlags, 4, tg_user::kAccountFlags, 4),
    SetsBit(rg_user::kAccountFlags, 7, tg_user::kStatusFlags, 1),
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
        target.SetTextAt(row.target, row.count - 1u, today.Of(UnixNow(host)));
        break;
      case kDateOfUnixTime:
        target.SetTextAt(row.target, row.count - 1u, DateText(source.I32At(row.source)));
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
        target.SetTextAt(row.target, row.count - 1u, config.archiverExtension(archiver));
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
  run.report.WarnOfPartialRecord(source);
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
      WritePipeAt(console, 9, 3, "|15" + PadRight(user.Text(rg_user::kName.offset), ' ', 36));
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
