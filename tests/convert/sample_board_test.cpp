// The stages on the sample board that tools/sampleboard writes, checked
// against the values the generator put into named Renegade fields. The
// generator reads the Renegade layouts a second time, on its own
// (sampleboard/layouts.py), so a field korva reads at the wrong offset shows
// here as a Telegard field that does not hold what the generator wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/configuration.h"
#include "convert/fileareas.h"
#include "convert/filelists.h"
#include "convert/history.h"
#include "convert/stages.h"
#include "convert/users.h"
#include "platform/host/file.h"
#include "platform/host/text.h"
#include "support/board.h"
#include "support/fields.h"

namespace korva {
namespace {

using testing::HexIn;
using testing::NumberIn;
using testing::TestBoard;
using testing::TextIn;

// The generator's named fields: (file, record number) -> field name -> value
// (a text as its characters, an integer in decimal, bytes in hexadecimal).
using FieldValues = std::map<std::string, std::string>;
using GeneratedRecords = std::map<std::pair<std::string, int>, FieldValues>;

// Each line holds four parts split by tabs: file, record number, field name and value. For
// "USERS.DAT", "3", "NAME" and "Jo" the tabs stand at 9, 11 and 16, so the number is the one
// character at 10, the name the four from 12, and the value starts at 17. The result is keyed by
// file and number together, so the fields of one record gather in one inner map whatever order
// their lines come in.
GeneratedRecords ReadFieldValues(const std::string& path) {
  GeneratedRecords records;
  // Binary mode keeps the bytes of a value as the generator wrote them; only a line feed ends a
  // line.
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (c == std::string::npos) continue;
    // The value is all that follows the third tab, so it may hold tabs itself. A second line for
    // the same file, number and field replaces the first, and std::stoi throws when the number
    // part starts with no number.
    records[{line.substr(0, a), std::stoi(line.substr(a + 1, b - a - 1))}]
           [line.substr(b + 1, c - b - 1)] = line.substr(c + 1);
  }
  return records;
}

// Looks up a decimal field. A name the generator did not write is reported as a failure and counts
// as 0, so a misspelt name in a table below fails the test without ending it, and the rest of the
// record is still compared. The 64-bit result leaves room for the sums in the tests before they
// are masked to the width of the target.
std::uint64_t Number(const FieldValues& values, const std::string& name) {
  auto it = values.find(name);
  EXPECT_NE(it, values.end()) << name;
  return it == values.end() ? 0 : std::stoull(it->second);
}
// The counterpart of Number() for texts, with an empty text for an unknown name. Byte fields pass
// through here too, since the generator writes them as hexadecimal digits, which the tests compare
// with HexIn().
std::string TextOf(const FieldValues& values, const std::string& name) {
  auto it = values.find(name);
  EXPECT_NE(it, values.end()) << name;
  return it == values.end() ? std::string() : it->second;
}

// A generator field and the Telegard field that takes it as it stands.
struct Carried {
  // The key into FieldValues. It must match the generator's spelling exactly, or the lookup fails
  // the test.
  const char* renegade;
  Field telegard;
};

// The size N is deduced from the record, so one template serves users, areas, history days and
// configuration alike. `where` goes into the failure message to tell which record of a long loop
// was wrong.
template <std::size_t N>
void ExpectTextsCarried(const FieldValues& source, const Record<N>& target,
                        std::initializer_list<Carried> texts, const std::string& where) {
  for (const Carried& c : texts) {
    // The expected text is cut to what the Telegard field can hold, as a longer Renegade text
    // cannot fit: with a capacity of 20, a text of 36 characters must arrive as its first 20. A
    // shorter text must arrive whole.
    EXPECT_EQ(TextIn(target, c.telegard),
              TextOf(source, c.renegade).substr(0, c.telegard.capacity()))
        << where << " " << c.renegade;
  }
}
// Compares the numbers whole, with no mask, so it suits only fields whose value fits the Telegard
// field unchanged. Sums and differences that may wrap are checked on their own in the tests.
template <std::size_t N>
void ExpectNumbersCarried(const FieldValues& source, const Record<N>& target,
                          std::initializer_list<Carried> numbers, const std::string& where) {
  for (const Carried& c : numbers) {
    EXPECT_EQ(NumberIn(target, c.telegard), Number(source, c.renegade))
        << where << " " << c.renegade;
  }
}

// The board is generated and converted once for the whole suite, because googletest makes a new
// fixture object for each test. The results are therefore static, and the tests only read them; a
// test that changed the board would affect those that run after it.
class SampleBoardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board_ = std::make_unique<TestBoard>();
    const std::string fields = board_->root() + "/fields.txt";
    const std::string command = "python3 " KORVA_SOURCE_DIR "/tools/sampleboard/generate.py " +
                                board_->root() + " --fields " + fields + " > /dev/null";
    // Without the board the suite is not failed here. The null pointer is the signal by which
    // SetUp() skips each test.
    if (std::system(command.c_str()) != 0) {
      board_.reset();
      return;
    }
    // The field list is read only after the generator has succeeded, as it is the generator that
    // writes it, into the root of the board's own directory.
    generated_ = ReadFieldValues(fields);
    korva::Run& run = board_->run;
    // The run needs its inputs in place before the first stage: RENEGADE.DAT as an open file, the
    // colour scheme as bytes in memory.
    run.renegade_config_file =
        File::OpenRead(run.host, "C:\\RG\\RENEGADE.DAT", RenegadeConfig::kSize);
    auto scheme = board_->ReadFile("C:\\RG\\DATA\\SCHEME.DAT");
    // Copies a full ColourScheme from the buffer, so SCHEME.DAT must hold at least kSize bytes.
    run.colour_scheme.CopyBytes(0, scheme.data(), ColourScheme::kSize);
    run.extended_lines_per_file = 9;  // the sample board is Renegade 10-31's
    // The stages share one Run and one board, so they run one after another here and the tests
    // look only at the files they leave. A stage added for a new test belongs in this list.
    ConvertConfiguration(run);
    UpdateSystemFile(run);
    ConvertUsers(run);
    ConvertFileAreas(run);
    ConvertHistory(run);
  }
  // Also runs when the generator failed; resetting the empty pointer then does nothing. Otherwise
  // the board goes here, before the static objects are destroyed at program exit.
  static void TearDownTestSuite() {
    board_.reset();
    generated_.clear();
  }
  // A skip in SetUp() keeps the test body from running, so the bodies may use board_ without
  // checking it.
  void SetUp() override {
    if (!board_) GTEST_SKIP() << "the sample board generator (python3) did not run";
  }

  // The generator's records of a file, by record number.
  static std::vector<std::pair<int, FieldValues>> Generated(const std::string& file) {
    // The map is ordered by file and then by number, so the records of one file come out in rising
    // record number. A file the generator did not name gives an empty vector, which the tests
    // catch by checking sizes.
    std::vector<std::pair<int, FieldValues>> records;
    for (const auto& [key, values] : generated_) {
      if (key.first == file) records.emplace_back(key.second, values);
    }
    return records;
  }
  // Reads a converted file as a vector of R, so that a record's place in the file is its index in
  // the tests below.
  template <typename R>
  static std::vector<R> Converted(const std::string& dos_path) {
    return board_->ReadRecords<R>(dos_path);
  }

  static std::unique_ptr<TestBoard> board_;
  static GeneratedRecords generated_;
};

std::unique_ptr<TestBoard> SampleBoardTest::board_;
GeneratedRecords SampleBoardTest::generated_;

// Checks each converted user against the fields the generator wrote for the Renegade user it came
// from.
TEST_F(SampleBoardTest, UsersHoldWhatTheGeneratorPutInTheirRenegadeFields) {
  namespace tu = tg::user;
  const auto users = Converted<UserRecord>("C:\\TG\\DATA\\USERS.DAT");
  const auto sources = Generated("USERS.DAT");
  // Guards against a test that passes because there was nothing to compare, as with an empty field
  // list.
  ASSERT_GT(sources.size(), 100u);
  // This must hold before the loop, which indexes `users` by the generator's record numbers and
  // does no bounds check of its own.
  ASSERT_EQ(users.size(), sources.size() - 1);  // Renegade's record 0 is its own
  for (const auto& [n, source] : sources) {
    if (n == 0) continue;
    // Renegade user 5 is at index 4, because record 0 has no counterpart in the Telegard file.
    const UserRecord& user = users[static_cast<std::size_t>(n - 1)];
    const std::string where = "user " + std::to_string(n);
    // One source may feed two targets: the single Renegade phone number is expected in both the
    // voice and the data field.
    ExpectTextsCarried(source, user,
                       {{"STREET", tu::kStreet},
                        {"CITY_STATE", tu::kCityState},
                        {"ZIP_CODE", tu::kZipCode},
                        {"PHONE", tu::kPhone},
                        {"PHONE", tu::kDataPhone},
                        {"PASSWORD", tu::kPassword},
                        {"FIRST_ON", tu::kFirstOn},
                        {"BIRTH_DATE", tu::kBirthDate},
                        {"NOTE", tu::kNote},
                        {"USER_DEFINED1", tu::kUserDefined1},
                        {"USER_DEFINED2", tu::kUserDefined2},
                        {"USER_DEFINED3", tu::kUserDefined3},
                        {"EMULATION", tu::kEmulation}},
                       where);
    ExpectNumbersCarried(source, user,
                         {{"SECURITY_LEVEL", tu::kSecurityLevel},
                          {"TIME_ON_LAST_CALL", tu::kTimeOnLastCall},
                          {"LINE_LENGTH", tu::kLineLength},
                          {"PAGE_LENGTH", tu::kPageLength},
                          {"SEX", tu::kSex},
                          {"COLOUR_SCHEME", tu::kColourScheme},
                          {"DOWNLOAD_SECURITY", tu::kDownloadSecurity},
                          {"CALLS", tu::kCalls},
                          {"CREDIT", tu::kCredit},
                          {"DEBIT", tu::kDebit},
                          {"EXPERT", tu::kExpert},
                          {"EXPIRY", tu::kExpiry},
                          {"UPLOADS", tu::kUploads},
                          {"DOWNLOADS", tu::kDownloads},
                          {"TIME_BANK_ADDED", tu::kTimeBankAdded},
                          {"UPLOADED_K", tu::kUploadedK},
                          {"DOWNLOADED_K", tu::kDownloadedK},
                          {"TIME_BANK", tu::kTimeBank},
                          {"TOTAL_TIME", tu::kTotalTime},
                          {"FEEDBACK", tu::kFeedback},
                          {"CALLS_TODAY", tu::kCallsToday},
                          {"TIME_TODAY", tu::kTimeToday},
                          {"FILE_POINTS", tu::kFilePoints},
                          {"LAST_MESSAGE_AREA", tu::kLastMessageArea},
                          {"LAST_FILE_AREA", tu::kLastFileArea}},
                         where);
    // The name is the one text here that is changed on the way, so it cannot go in the table
    // above.
    EXPECT_EQ(TextIn(user, tu::kName), UpperCase(TextOf(source, "NAME"))) << where;
    EXPECT_EQ(HexIn(user, tu::kArFlags), TextOf(source, "AR_FLAGS")) << where;
    // Telegard has one 16-bit count for both kinds of post, and the sum wraps: 40000 and 30000
    // make 70000, stored as 4464.
    EXPECT_EQ(NumberIn(user, tu::kPosts),
              (Number(source, "PUBLIC_POSTS") + Number(source, "PRIVATE_POSTS")) & 0xFFFF)
        << where;
    // The balance is compared as 32 unsigned bits. A credit of 100 and a debit of 150 give -50,
    // which appears as 4294967246.
    EXPECT_EQ(NumberIn(user, tu::kBalance),
              (Number(source, "CREDIT") - Number(source, "DEBIT")) & 0xFFFFFFFF)
        << where;
    // A user whose account flags have bit 0x02 set is expected with record number 0. The others
    // hold their Renegade number, which is one more than their index in the Telegard file.
    const bool keeps_no_number = (Number(source, "ACCOUNT_FLAGS") & 0x02) != 0;
    EXPECT_EQ(NumberIn(user, tu::kRecordNumber), keeps_no_number ? 0u : std::uint64_t(n)) << where;
  }
}

// RENEGADE.DAT is spread over three Telegard files: most fields go to CONFIG.TG, the network texts
// to NETWORK.DAT, and the version and call count to SYSTEM.DAT. All three are compared with the
// same generated record.
TEST_F(SampleBoardTest, ConfigurationHoldsWhatTheGeneratorPutInRenegadeDat) {
  namespace tc = tg::config;
  const auto saved = Converted<TelegardConfig>("C:\\TG\\CONFIG.TG");
  ASSERT_EQ(saved.size(), 1u);
  const TelegardConfig& config = saved[0];
  // at() throws if the generator wrote no such record, which ends the test at once rather than
  // reporting each field as missing.
  const FieldValues& source = generated_.at({"RENEGADE.DAT", 0});
  // DOOR_PATH is listed twice, as the Telegard swap path takes the same directory.
  ExpectTextsCarried(source, config,
                     {{"TEMP_PATH", tc::kTempPath},
                      {"LOGS_PATH", tc::kLogsPath},
                      {"BBS_NAME", tc::kBbsName},
                      {"BBS_PHONE", tc::kBbsPhone},
                      {"SYSOP_NAME", tc::kSysopName},
                      {"GUEST_USER", tc::kGuestUser},
                      {"SYSOP_PASSWORD", tc::kSysopPassword},
                      {"NEW_USER_PASSWORD", tc::kNewUserPassword},
                      {"MISC_PATH", tc::kMiscPath},
                      {"UPLOAD_PATH", tc::kUploadPath},
                      {"USER_EDIT_ACCESS", tc::kUserEditAccess},
                      {"CHANGE_VOTE_ACCESS", tc::kChangeVoteAccess},
                      {"FILE_VALIDATE_ACCESS", tc::kFileValidateAccess},
                      {"POST_ACCESS", tc::kPostAccess},
                      {"ANONYMOUS_POST_ACCESS", tc::kAnonymousPostAccess},
                      {"ANONYMOUS_EMAIL_ACCESS", tc::kAnonymousEmailAccess},
                      {"SEE_ANONYMOUS_ACCESS", tc::kSeeAnonymousAccess},
                      {"SYSOP_ACCESS", tc::kSysopAccess},
                      {"CO_SYSOP_ACCESS", tc::kCoSysopAccess},
                      {"MESSAGE_SYSOP_ACCESS", tc::kMessageSysopAccess},
                      {"BBS_LIST_NAME", tc::kBbsListName},
                      {"BBS_LIST_TEXT", tc::kBbsListText},
                      {"NEW_FILES_NAME", tc::kNewFilesName},
                      {"ALL_FILES_NAME", tc::kAllFilesName},
                      {"DOOR_PATH", tc::kDoorPath},
                      {"DOOR_PATH", tc::kSwapPath},
                      {"NETMAIL_ACCESS", tc::kNetmailAccess},
                      {"NETMAIL_CRASH_ACCESS", tc::kNetmailCrashAccess},
                      {"DOWNLOAD_ACCESS", tc::kDownloadAccess}},
                     "CONFIG.TG");
  // WINDOW_COLOUR is listed twice, for it gives both the window and the status colour.
  ExpectNumbersCarried(source, config,
                       {{"NETWORK_LOCK", tc::kNetworkLock},
                        {"MAX_MASS_MAIL", tc::kMaxMassMail},
                        {"MAX_BATCH_FILES", tc::kMaxBatchFiles},
                        {"MAX_WAITING", tc::kMaxWaiting},
                        {"SWAP_SHELL", tc::kSwapShell},
                        {"SWAP_SHELL_TYPE", tc::kSwapShellType},
                        {"CO_SYSOP_MAX_WAITING", tc::kCoSysopMaxWaiting},
                        {"MAX_BAUD", tc::kMaxBaud},
                        {"MIN_BAUD", tc::kMinBaud},
                        {"MAX_UPLOAD_BATCH", tc::kMaxUploadBatch},
                        {"FILE_CREDIT_RATIO", tc::kFileCreditRatio},
                        {"USE_FILE_CREDITS", tc::kUseFileCredits},
                        {"BACK_SYSOP_LOGS", tc::kBackSysopLogs},
                        {"MAX_PRIVATE_POSTS", tc::kMaxPrivatePosts},
                        {"MAX_PUBLIC_POSTS", tc::kMaxPublicPosts},
                        {"MAX_CHAT_PAGES", tc::kMaxChatPages},
                        {"CHAT_PORT", tc::kChatPort},
                        {"MAX_FEEDBACK", tc::kMaxFeedback},
                        {"EVENT_WARNING", tc::kEventWarning},
                        {"WINDOW_COLOUR", tc::kWindowColour},
                        {"WINDOW_COLOUR", tc::kStatusColour},
                        {"MAX_LOGON_TRIES", tc::kMaxLogonTries},
                        {"SYSOP_COLOUR", tc::kSysopColour},
                        {"USER_COLOUR", tc::kUserColour},
                        {"SLOG_TYPE", tc::kSlogType},
                        {"TIMEOUT_BELL", tc::kTimeoutBell},
                        {"TIMEOUT", tc::kTimeout},
                        {"NETWORK_NODE", tc::kNetworkNode},
                        {"MIN_SPACE", tc::kMinSpace},
                        {"MIN_RESUME", tc::kMinResume},
                        {"NEW_USER_TIME", tc::kNewUserTime},
                        {"SCREEN_SIZE", tc::kScreenSize},
                        {"NEW_USER_FLAGS", tc::kNewUserFlags},
                        {"NEW_USER_EXPIRY", tc::kNewUserExpiry},
                        {"NEW_USER_LINES", tc::kNewUserLines},
                        {"NEW_USER_CREDIT", tc::kNewUserCredit},
                        {"MAX_QUOTE_LINES", tc::kMaxQuoteLines},
                        {"NEW_USER_DOWNLOAD_SECURITY", tc::kNewUserDownloadSecurity},
                        {"NEW_USER_SECURITY", tc::kNewUserSecurity}},
                       "CONFIG.TG");
  // These three tables keep their entries at full width, so their bytes must match one for one,
  // unlike the tables below.
  EXPECT_EQ(HexIn(config, tc::kDownloadRatio), TextOf(source, "DOWNLOAD_RATIO"));
  EXPECT_EQ(HexIn(config, tc::kDownloadKRatio), TextOf(source, "DOWNLOAD_K_RATIO"));
  EXPECT_EQ(HexIn(config, tc::kDownloadKOneDay), TextOf(source, "DOWNLOAD_K_ONE_DAY"));
  // The 16-bit tables keep the low byte of each entry: every other byte of
  // the generator's little-endian entries.
  const Carried kLowByteTables[] = {{"TIME_ALLOWED", tc::kTimeAllowed},
                                    {"CALLS_ALLOWED", tc::kCallsAllowed},
                                    {"POST_RATIO", tc::kPostRatio},
                                    {"DOWNLOADS_ONE_DAY", tc::kDownloadsOneDay}};
  for (const Carried& table : kLowByteTables) {
    const std::string entries = TextOf(source, table.renegade);
    std::string low;
    // Two digits make a byte and four an entry, low byte first, so the loop steps by four and
    // takes two. The entries 16 and 288 are written "10002001" and give "1020": 288 is 0x0120, of
    // which only 0x20, or 32, is kept.
    for (std::size_t i = 0; i + 2 <= entries.size(); i += 4) low += entries.substr(i, 2);
    EXPECT_EQ(HexIn(config, table.telegard), low) << table.renegade;
  }
  // A yes-or-no value derived from a level: 1 when LOCAL_SECURITY is 0, and 0 for any other level.
  EXPECT_EQ(NumberIn(config, tc::kLocalLogonFree), Number(source, "LOCAL_SECURITY") == 0 ? 1u : 0u);
  // Renegade's single chat setting is repeated in each byte of the Telegard table.
  for (std::size_t i = 0; i < tc::kNodeChat.size; ++i) {
    EXPECT_EQ(config.U8At(tc::kNodeChat.offset + i), Number(source, "SYSOP_CHAT"));
  }

  const auto network = Converted<NetworkRecord>("C:\\TG\\DATA\\NETWORK.DAT");
  // Only record 0 is compared, so the file may hold more; the check makes sure that there is a
  // first one.
  ASSERT_FALSE(network.empty());
  ExpectTextsCarried(source, network[0],
                     {{"ORIGIN", tg::network::kOrigin},
                      {"INBOUND_PATH", tg::network::kInboundPath},
                      {"MESSAGE_PATH", tg::network::kMessagePath},
                      {"NETMAIL_PATH", tg::network::kNetmailPath}},
                     "NETWORK.DAT");
  const auto system = Converted<TelegardSystemRecord>("C:\\TG\\DATA\\SYSTEM.DAT");
  ASSERT_FALSE(system.empty());
  ExpectNumbersCarried(source, system[0],
                       {{"SYSTEM_VERSION", tg::system::kVersion},
                        {"SYSTEM_REVISION", tg::system::kRevision},
                        {"SYSTEM_CALLS", tg::system::kCalls}},
                       "SYSTEM.DAT");
}

// History days keep their places, with no shift as for users: generated day n is compared with
// Telegard record n.
TEST_F(SampleBoardTest, HistoryHoldsWhatTheGeneratorPutInEachDay) {
  namespace th = tg::history;
  const auto days = Converted<HistoryRecord>("C:\\TG\\DATA\\HISTORY.DAT");
  const auto sources = Generated("HISTORY.DAT");
  // More than a year of days, so that the comparison covers a long file and not just a few
  // records.
  ASSERT_GT(sources.size(), 365u);
  ASSERT_EQ(days.size(), sources.size());
  for (const auto& [n, source] : sources) {
    const HistoryRecord& day = days[static_cast<std::size_t>(n)];
    const std::string where = "day " + std::to_string(n);
    ExpectTextsCarried(source, day, {{"DATE", th::kDate}}, where);
    ExpectNumbersCarried(source, day,
                         {{"ACTIVE", th::kActive},
                          {"CALLERS", th::kCallers},
                          {"POSTS", th::kPosts},
                          {"EMAIL", th::kEmail},
                          {"FEEDBACK", th::kFeedback},
                          {"ERRORS", th::kErrors},
                          {"UPLOADS", th::kUploads},
                          {"USAGE", th::kUsage},
                          {"HANGUPS", th::kHangups},
                          {"UPLOADED_K", th::kUploadedK},
                          {"DOWNLOADED_K", th::kDownloadedK}},
                         where);
    // Telegard has one 16-bit download count, which takes both Renegade counts and wraps: 65000
    // and 1000 make 66000, stored as 464.
    EXPECT_EQ(NumberIn(day, th::kDownloads),
              (Number(source, "DOWNLOADS") + Number(source, "NET_DOWNLOADS")) & 0xFFFF)
        << where;
  }
}

// Walks two levels: each area record, then the file list that belongs to it. Areas and files both
// keep their Renegade order, so the generator's numbers serve as indexes at either level.
TEST_F(SampleBoardTest, FileAreasAndListsHoldWhatTheGeneratorPutInThem) {
  namespace ta = tg::file_area;
  namespace te = tg::file_entry;
  const auto areas = Converted<FileAreaRecord>("C:\\TG\\DATA\\FAREAS.DAT");
  const auto sources = Generated("FBASES.DAT");
  ASSERT_FALSE(sources.empty());
  ASSERT_EQ(areas.size(), sources.size());
  for (const auto& [n, source] : sources) {
    const FileAreaRecord& area = areas[static_cast<std::size_t>(n)];
    const std::string where = "area " + std::to_string(n);
    // The access texts are cut to Renegade's 20 characters, then Telegard's 40.
    ExpectTextsCarried(source, area,
                       {{"FILE_NAME", ta::kFileName},
                        {"AREA_DIRECTORY", ta::kAreaDirectory},
                        {"ACCESS", ta::kAccess},
                        {"UPLOAD_ACCESS", ta::kUploadAccess},
                        {"DOWNLOAD_ACCESS", ta::kDownloadAccess}},
                       where);

    // The list is found through the converted area record, as FileListBaseName() builds its path
    // from it. A wrong name in that record therefore shows here as well.
    const auto entries = Converted<TelegardFileEntry>(FileListBaseName(area) + ".FB");
    // The generator names a list by its area's number, as in "FBASES.DAT 3 .DIR", so the lookup
    // does not depend on the area's file name.
    const auto files = Generated("FBASES.DAT " + std::to_string(n) + " .DIR");
    // An area without files passes with both sides empty. For the others the equal sizes keep the
    // index below within the list.
    ASSERT_EQ(entries.size(), files.size()) << where;
    for (const auto& [k, file] : files) {
      const TelegardFileEntry& entry = entries[static_cast<std::size_t>(k)];
      const std::string which = where + " file " + std::to_string(k);
      ExpectTextsCarried(file, entry,
                         {{"FILE_NAME", te::kFileName},
                          {"DESCRIPTION", te::kDescription},
                          {"UPLOADER", te::kUploader}},
                         which);
      ExpectNumbersCarried(
          file, entry, {{"DOWNLOADS", te::kDownloads}, {"FILE_POINTS", te::kFilePoints}}, which);
      // Renegade stores a size as blocks of 128 bytes and a remainder, Telegard as one number of
      // bytes: 10 blocks and 57 bytes give 1337.
      EXPECT_EQ(NumberIn(entry, te::kFileSize),
                128 * Number(file, "BLOCKS") + Number(file, "SIZE_REMAINDER"))
          << which;
    }
  }
}

}  // namespace
}  // namespace korva
