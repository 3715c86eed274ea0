/*
 * Tests message conversion end to end: a test writes Renegade message files to a test board, runs
 * the JAM or Squish conversion and reads the resulting files back as raw bytes. ReadJam and
 * ReadSquish decode those files at fixed offsets through U32, U16, Chars and Field, and check the
 * file structure on the way, so a test that only counts their messages still verifies headers,
 * offsets and links. SampleMessages is the input shared by the two format tests, which refer to
 * its messages by position. Source files must be on the board before the conversion runs.
 */
#include "convert/message_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/message_test_base.h"
#include "convert/stages.h"
#include "msgbase/jam.h"
#include "msgbase/squish.h"
#include "records/endian.h"
#include "support/board.h"

namespace korva::testing {
namespace {

namespace rh = rg::message_header;
namespace ta = tg::message_area;

using Bytes = std::vector<std::uint8_t>;

// A read past the end records a test failure and yields 0 instead of touching memory outside the
// buffer, so the walk over a damaged file can go on to its own checks. EXPECT is used because
// gtest's ASSERT macros only work in functions returning void.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  EXPECT_LE(at + 4, b.size());
  if (at + 4 > b.size()) return 0;
  ulittle32_t field;
  // Copying the bytes avoids an aligned load, since fields can start anywhere. In the first sample
  // message the subfields begin at 1100; "John Smith" takes 8 + 10 bytes and "All" 8 + 3, which
  // puts the next one at 1129.
  std::memcpy(&field, b.data() + at, sizeof field);
  return field;
}
std::uint16_t U16(const Bytes& b, std::size_t at) {
  EXPECT_LE(at + 2, b.size());
  if (at + 2 > b.size()) return 0;
  ulittle16_t field;
  std::memcpy(&field, b.data() + at, sizeof field);
  return field;
}
std::string Chars(const Bytes& b, std::size_t at, std::size_t length) {
  EXPECT_LE(at + length, b.size());
  if (at + length > b.size()) return {};
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + length));
}
// A 0-padded field's characters.
std::string Field(const Bytes& b, std::size_t at, std::size_t width) {
  std::string s = Chars(b, at, width);
  // A value that fills the whole width has no zero byte; find then returns npos and substr keeps
  // every character.
  return s.substr(0, s.find('\0'));
}

// One message of a JAM base as the base's own files give it.
struct JamMessage {
  std::uint32_t number = 0, attribute = 0, date = 0, password_crc = 0;
  // Pairs of id and data in file order. The tests compare the whole list, so the order in which
  // the conversion writes subfields matters.
  std::vector<std::pair<std::uint16_t, std::string>> subfields;
  std::string text;
};

// Reads a JAM base by its index: each index record's header offset, the
// fixed header there, its subfields, and its text in the .JDT file.
std::vector<JamMessage> ReadJam(const TestBoard& board, const std::string& name) {
  std::string base = std::string(TestBoard::kTelegardMessages) + name;
  Bytes jhr = board.ReadFile(base + ".JHR");
  Bytes jdt = board.ReadFile(base + ".JDT");
  Bytes jdx = board.ReadFile(base + ".JDX");
  EXPECT_TRUE(board.Exists(base + ".JLR"));
  // The explicit length 4 keeps the zero byte in the expected string; built from the literal
  // alone, the string would stop after "JAM" and never match.
  EXPECT_EQ(Chars(jhr, 0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(U32(jhr, 20), 1u);  // BaseMsgNum
  EXPECT_EQ(jdx.size() % 8, 0u);
  std::vector<JamMessage> messages;
  // Where the next message header has to begin. The first follows the 1024-byte base header, and
  // each later one must start right where the previous subfields ended, so a gap, an overlap or an
  // index record out of order fails.
  std::size_t expected_header = 1024;
  for (std::size_t n = 0; n * 8 < jdx.size(); ++n) {
    std::size_t at = U32(jdx, n * 8 + 4);
    EXPECT_EQ(at, expected_header) << "headers follow each other";
    JamMessage m;
    EXPECT_EQ(Chars(jhr, at, 4), std::string("JAM\0", 4));
    m.date = U32(jhr, at + 36);
    m.number = U32(jhr, at + 48);
    m.attribute = U32(jhr, at + 52);
    m.password_crc = U32(jhr, at + 68);
    std::uint32_t subfield_length = U32(jhr, at + 8);
    // Subfields start after the 76-byte fixed header. Each has an 8-byte head, with the id in its
    // first two bytes and the data length at offset 4, followed by unpadded data. The step is at
    // least 8 even for empty data, so the loop ends on damaged lengths too.
    for (std::size_t s = at + 76; s < at + 76 + subfield_length;) {
      std::uint32_t length = U32(jhr, s + 4);
      m.subfields.emplace_back(U16(jhr, s), Chars(jhr, s + 8, length));
      s += 8 + length;
    }
    // Offset and length of the text both come from the header, so a wrong offset shows up as
    // another message's text.
    m.text = Chars(jdt, U32(jhr, at + 60), U32(jhr, at + 64));
    expected_header = at + 76 + subfield_length;
    messages.push_back(m);
  }
  // The last header must end exactly at the end of the file. With no messages this requires a .JHR
  // of exactly 1024 bytes.
  EXPECT_EQ(expected_header, jhr.size());
  // ActiveMsgs: the messages not deleted.
  EXPECT_EQ(U32(jhr, 12), std::count_if(messages.begin(), messages.end(), [](const JamMessage& m) {
              return (m.attribute & jam_attribute::kDeleted) == 0;
            }));
  return messages;
}

// One message of a Squish base, decoded from its frame; names, subject and date text are cut at
// their first zero byte.
struct SquishMessage {
  std::uint32_t attr = 0, umsgid = 0, date_written = 0, date_arrived = 0;
  std::string from, to, subject, ftsc_date, text;
  FidoAddress orig, dest;
};

// Walks a Squish base from its header: the frame chain forward from
// begin_frame, each frame's back link, and the index beside it.
std::vector<SquishMessage> ReadSquish(const TestBoard& board, const std::string& name) {
  std::string base = std::string(TestBoard::kTelegardMessages) + name;
  Bytes sqd = board.ReadFile(base + ".SQD");
  Bytes sqi = board.ReadFile(base + ".SQI");
  EXPECT_TRUE(board.Exists(base + ".SQL"));
  EXPECT_EQ(U16(sqd, 0), 256);
  EXPECT_EQ(U16(sqd, 130), 28);
  std::uint32_t count = U32(sqd, 4);
  EXPECT_EQ(U32(sqd, 8), count);                   // high_msg
  // One more than the last number given out: seven messages are numbered 1 to 7 and leave 8 here.
  // An empty base is expected to hold 0, not 1.
  EXPECT_EQ(U32(sqd, 20), count ? count + 1 : 0);  // uid
  EXPECT_EQ(U32(sqd, 120), sqd.size());            // end_frame
  EXPECT_EQ(sqi.size(), 12u * count);
  std::vector<SquishMessage> messages;
  std::uint32_t previous = 0;
  std::uint32_t frame = U32(sqd, 104);
  EXPECT_EQ(frame, count ? 256u : 0u);
  // The size test stops a chain that loops back on itself. It lets one message beyond count
  // through on purpose, so that a chain that is too long fails the count comparison below instead
  // of being cut to the right size.
  while (frame != 0 && messages.size() <= count) {
    EXPECT_EQ(U32(sqd, frame), 0xAFAE4453u);
    EXPECT_EQ(U32(sqd, frame + 8), previous);
    std::uint32_t length = U32(sqd, frame + 12);
    // The space a frame reserves and the space its message uses must be equal, so no frame may
    // carry slack.
    EXPECT_EQ(U32(sqd, frame + 16), length);
    std::size_t h = frame + 28;
    SquishMessage m;
    m.attr = U32(sqd, h);
    m.from = Field(sqd, h + 4, 36);
    m.to = Field(sqd, h + 40, 36);
    m.subject = Field(sqd, h + 76, 72);
    m.orig = {U16(sqd, h + 148), U16(sqd, h + 150), U16(sqd, h + 152), U16(sqd, h + 154)};
    m.dest = {U16(sqd, h + 156), U16(sqd, h + 158), U16(sqd, h + 160), U16(sqd, h + 162)};
    m.date_written = U32(sqd, h + 164);
    m.date_arrived = U32(sqd, h + 168);
    m.umsgid = U32(sqd, h + 214);
    m.ftsc_date = Field(sqd, h + 218, 20);
    // The message header takes the first 238 bytes of the frame's data, and the rest is taken as
    // text.
    m.text = Chars(sqd, h + 238, length - 238);
    std::size_t n = messages.size();
    // Index records are 12 bytes each and must stand in chain order, pointing at the same frame
    // and number.
    EXPECT_EQ(U32(sqi, n * 12), frame) << "index record " << n;
    EXPECT_EQ(U32(sqi, n * 12 + 4), m.umsgid);
    messages.push_back(m);
    previous = frame;
    frame = U32(sqd, frame + 4);
  }
  EXPECT_EQ(messages.size(), count);
  EXPECT_EQ(U32(sqd, 108), previous);  // last_frame
  return messages;
}

// Ten messages, three of them deleted, of every sort the conversion maps.
std::vector<StoredMessage> SampleMessages() {
  // Tests address these by position: 2, 4 and 7 are deleted, 3 is the netmail and 5 the local
  // message with stray address data. Inserting or reordering entries means updating the indices,
  // the counts of 10 and 7 and the kept list in the tests.
  std::vector<StoredMessage> m;
  m.push_back(Message("jOHN smith", "all", "Hello World", {"First line", "", "third"}));
  m.back().from_second = "the boss";
  m.push_back(Message("sysop", "Jo", "private", {"Secret"}, message_status::kPrivate));
  m.push_back(Message("x", "y", "gone", {"deleted one"}, message_status::kDeleted));
  StoredMessage net =
      Message("remote sysop", "SYSOP", "Net", {"\x01INTL 1:1/0 2:100/5", "Over the wire"},
              message_status::kNetmail | message_status::kSent);
  net.from_address = {2, 100, 5, 0};
  net.to_address = {1, 234, 56, 7};
  net.net_attributes = 0x0BF3;  // every bit the conversion reads
  net.origin_date = "09 May 95  06:13:20";
  m.push_back(net);
  m.push_back(Message("a", "b", "gone too", {""}, message_status::kDeleted));
  // Without the netmail bit the attribute word and addresses are not looked at.
  StoredMessage local = Message("c", "d", "local", {"no addresses"});
  local.net_attributes = 0xFFFF;
  local.from_address = {9, 9, 9, 9};
  m.push_back(local);
  m.push_back(Message("e", "f", "empty text", {}));
  m.push_back(Message("g", "h", "gone three", {"x"}, message_status::kDeleted | 0x40));
  m.push_back(Message("i", "j", "kludges", {"\x01MSGID: 1:2/3 abc", "--- tear", " * Origin: x"}));
  m.push_back(Message("k", "l", "last", {"the end"}));
  // One second apart in storage order, so a JAM message's date also tells which source message it
  // came from.
  for (std::size_t i = 0; i < m.size(); ++i) m[i].date = 800'000'000 + static_cast<int>(i);
  return m;
}

// gtest constructs a new fixture for every test, so each one works on its own board object.
class MessageConversionTest : public ::testing::Test {
 protected:
  std::string TelegardBase(const std::string& name) const {
    return std::string(TestBoard::kTelegardMessages) + name;
  }
  TestBoard board;
};

TEST_F(MessageConversionTest, JamBaseHoldsEveryMessage) {
  std::vector<StoredMessage> stored = SampleMessages();
  WriteRenegadeBase(board, "ECHO", stored);
  // Called in the two tests that later read the message counter from window row 5.
  ShowMessageAreaScreen(board.console);
  ConvertAreaToJam(board.run, "ECHO", 1);

  std::vector<JamMessage> jam = ReadJam(board, "ECHO");
  ASSERT_EQ(jam.size(), 10u);                                             // deleted ones too
  EXPECT_EQ(U32(board.ReadFile(TelegardBase("ECHO") + ".JHR"), 12), 7u);  // ActiveMsgs
  EXPECT_EQ(board.run.report.stages.back().lines.back(),
            "ECHO: JAM, 10 messages written, 7 of them not deleted");
  // Deleted messages are kept in JAM, so position i matches in both lists and numbers run from 1
  // without gaps.
  for (std::size_t i = 0; i < jam.size(); ++i) {
    EXPECT_EQ(jam[i].number, i + 1);
    EXPECT_EQ(jam[i].date, 800'000'000 + i);
    EXPECT_EQ(jam[i].password_crc, 0xFFFFFFFFu);
    EXPECT_EQ(jam[i].text, ConvertedLines(stored[i].lines)) << i;
  }
  using Subfields = std::vector<std::pair<std::uint16_t, std::string>>;
  // Sender, receiver, subject, then the second name in an FTS kludge.
  EXPECT_EQ(jam[0].subfields,
            (Subfields{{2, "John Smith"}, {3, "All"}, {6, "Hello World"}, {2000, "The Boss"}}));
  EXPECT_EQ(jam[0].attribute, jam_attribute::kTypeEcho);
  EXPECT_EQ(jam[1].attribute, jam_attribute::kTypeEcho | jam_attribute::kPrivate);
  EXPECT_EQ(jam[1].subfields[2], (std::pair<std::uint16_t, std::string>{6, "private"}));
  EXPECT_EQ(jam[2].attribute, jam_attribute::kTypeEcho | jam_attribute::kDeleted);
  // For netmail the two addresses come before the names, written as zone:net/node.point with the
  // point shown even when it is 0.
  EXPECT_EQ(
      jam[3].subfields,
      (Subfields{
          {0, "2:100/5.0"}, {1, "1:234/56.7"}, {2, "Remote Sysop"}, {3, "Sysop"}, {6, "Net"}}));
  EXPECT_EQ(jam[3].attribute,
            jam_attribute::kTypeEcho | jam_attribute::kTypeNet | jam_attribute::kSent |
                jam_attribute::kPrivate | jam_attribute::kCrash | jam_attribute::kFileAttach |
                jam_attribute::kInTransit | jam_attribute::kOrphan | jam_attribute::kKillSent |
                jam_attribute::kLocal | jam_attribute::kHold | jam_attribute::kFileRequest);
  EXPECT_EQ(jam[5].subfields.size(), 3u);  // no addresses without the netmail bit
  EXPECT_EQ(jam[5].attribute, jam_attribute::kTypeEcho);
  EXPECT_EQ(jam[6].text, "");
  EXPECT_EQ(board.WindowRow(5), "Message # [   10/10   ]");
}

// The area kind alone does not decide the type bits: kind 0 gives the local bit for LOCAL but none
// for EMAIL, so the base name counts too. Kinds 2 and 7 add nothing, and a netmail header adds its
// own bit on top. None of these bits may reach Squish.
TEST(MessageAttributes, AreaTypeBitsFollowTheAreaKind) {
  RenegadeMessageHeader plain;
  RenegadeMessageHeader net;
  net.SetU8(rh::kMessageStatus.offset, message_status::kNetmail);
  struct Case {
    const RenegadeMessageHeader* header;
    const char* base;
    std::uint16_t kind;
    std::uint32_t jam;
  } cases[] = {
      {&plain, "LOCAL", 0, jam_attribute::kTypeLocal},
      {&plain, "ECHO", 1, jam_attribute::kTypeEcho},
      {&plain, "NET", 2, 0},
      {&plain, "ODD", 7, 0},
      {&plain, "EMAIL", 0, 0},
      {&net, "EMAIL", 0, jam_attribute::kTypeNet},
      {&net, "LOCAL", 0, jam_attribute::kTypeNet | jam_attribute::kTypeLocal},
  };
  for (const Case& c : cases) {
    std::uint32_t attributes = MessageAttributes(*c.header, c.base, c.kind);
    EXPECT_EQ(JamAttributeBits(attributes), c.jam) << c.base << " " << c.kind;
    EXPECT_EQ(SquishAttributeBits(attributes), 0u);
  }
}

TEST_F(MessageConversionTest, SquishBaseSkipsDeletedMessages) {
  std::vector<StoredMessage> stored = SampleMessages();
  WriteRenegadeBase(board, "ECHO", stored);
  ShowMessageAreaScreen(board.console);
  ConvertAreaToSquish(board.run, "ECHO");

  std::vector<SquishMessage> squish = ReadSquish(board, "ECHO");
  ASSERT_EQ(squish.size(), 7u);
  // Source positions of the seven messages not deleted. The Squish numbers count only what was
  // written, so source message 3 becomes number 3 and source message 9 becomes number 7.
  const std::size_t kept[] = {0, 1, 3, 5, 6, 8, 9};
  for (std::size_t n = 0; n < 7; ++n) {
    const StoredMessage& s = stored[kept[n]];
    EXPECT_EQ(squish[n].umsgid, n + 1);
    EXPECT_EQ(squish[n].subject, s.subject);
    EXPECT_EQ(squish[n].text, ConvertedLines(s.lines));
    EXPECT_EQ(squish[n].date_written, squish[n].date_arrived);
  }
  EXPECT_EQ(squish[0].from, "John Smith");
  EXPECT_EQ(squish[0].to, "All");
  // 1995-05-09 06:13:20 as a DOS stamp, the date half first.
  EXPECT_EQ(squish[0].date_written, 0x31AA1EA9u);
  EXPECT_EQ(squish[1].attr, squish_attribute::kPrivate);
  const SquishMessage& net = squish[2];
  EXPECT_EQ(net.from, "Remote Sysop");
  EXPECT_EQ(net.orig, (FidoAddress{2, 100, 5, 0}));
  EXPECT_EQ(net.dest, (FidoAddress{1, 234, 56, 7}));
  EXPECT_EQ(net.ftsc_date, "09 May 95  06:13:20");
  EXPECT_EQ(net.attr, squish_attribute::kSent | squish_attribute::kPrivate |
                          squish_attribute::kCrash | squish_attribute::kFile |
                          squish_attribute::kForward | squish_attribute::kOrphan |
                          squish_attribute::kKill | squish_attribute::kLocal |
                          squish_attribute::kHold | squish_attribute::kFileRequest);
  EXPECT_EQ(squish[3].orig, FidoAddress{});
  EXPECT_EQ(squish[3].attr, 0u);
  // The counter shows the last message written, counted among all headers.
  EXPECT_EQ(board.WindowRow(5), "Message # [   10/10   ]");
}

// A text of nearly 64 KB goes over whole in both formats.
TEST_F(MessageConversionTest, LongestTextGoesOverWhole) {
  std::vector<std::string> lines;
  std::size_t stored_length = 0;
  // Each line costs its 200 characters plus one more byte in storage. 326 lines make 65,526 bytes;
  // the closing line then gets 8 characters, and its 9 bytes bring the total to exactly 65,535.
  while (stored_length + 201 <= 65'535) {
    lines.push_back(std::string(200, static_cast<char>('a' + lines.size() % 26)));
    stored_length += 201;
  }
  lines.push_back(std::string(65'535 - stored_length - 1, 'z'));
  StoredMessage long_one = Message("Long", "All", "long", lines);
  ASSERT_EQ(StoredLines(lines).size(), 65'535u);
  // The short message behind the long one shows whether offsets past the long text are still
  // right.
  WriteRenegadeBase(board, "LONG", {long_one, Message("after", "All", "short", {"ok"})});

  ConvertAreaToJam(board.run, "LONG", 0);
  std::vector<JamMessage> jam = ReadJam(board, "LONG");
  ASSERT_EQ(jam.size(), 2u);
  EXPECT_EQ(jam[0].text, ConvertedLines(lines));
  EXPECT_EQ(jam[1].text, "ok\r");

  ConvertAreaToSquish(board.run, "LONG");
  std::vector<SquishMessage> squish = ReadSquish(board, "LONG");
  ASSERT_EQ(squish.size(), 2u);
  EXPECT_EQ(squish[0].text, ConvertedLines(lines));
}

TEST_F(MessageConversionTest, EmptyBaseGivesEmptyBases) {
  WriteRenegadeBase(board, "QUIET", {});
  ConvertAreaToJam(board.run, "QUIET", 0);
  EXPECT_TRUE(ReadJam(board, "QUIET").empty());
  ConvertAreaToSquish(board.run, "QUIET");
  EXPECT_TRUE(ReadSquish(board, "QUIET").empty());
}

TEST_F(MessageConversionTest, MissingRenegadeFilesCreateNoBase) {
  // HALF gets an empty header file and no text file, while NONE gets neither; an incomplete source
  // must not leave even empty output files behind.
  board.WriteFile(std::string(TestBoard::kRenegadeMessages) + "HALF.HDR", "");
  ConvertAreaToJam(board.run, "HALF", 0);
  ConvertAreaToSquish(board.run, "HALF");
  ConvertAreaToJam(board.run, "NONE", 0);
  for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR", ".SQD", ".SQI", ".SQL"}) {
    EXPECT_FALSE(board.Exists(TelegardBase("HALF") + ext)) << ext;
    EXPECT_FALSE(board.Exists(TelegardBase("NONE") + ext)) << ext;
  }
}

// The whole stage: the e-mail base first, then each area by its key; an
// existing base is replaced by J or S and left alone by D.
TEST_F(MessageConversionTest, StageConvertsAreasAsTheKeysSay) {
  WriteRenegadeBase(board, "EMAIL",
                    {Message("jo", "sam", "mail", {"hi"}, message_status::kPrivate)});
  WriteRenegadeBase(board, "LOCAL",
                    {Message("a", "b", "one", {"1"}), Message("c", "d", "two", {"2"})});
  WriteRenegadeBase(board, "KEPT", {Message("a", "b", "new", {"new"})});
  WriteRenegadeBase(board, "SQ", {Message("a", "b", "sq", {"sq"})});
  board.WriteFile(TelegardBase("KEPT") + ".JHR", "old base");
  // Old text in the way of the new base. If new text were appended behind it while offsets counted
  // from 0, the messages would read back as x's.
  board.WriteFile(TelegardBase("LOCAL") + ".JDT", std::string(5000, 'x'));
  WriteMessageAreas(board, {MessageArea("Local", "LOCAL", 0), MessageArea("Kept", "KEPT", 0),
                            MessageArea("Squish", "SQ", 1), MessageArea("Lost", "LOST", 0)});
  board.keys.Add("JJDS1");
  ConvertMessageAreas(board.run);

  std::vector<JamMessage> email = ReadJam(board, "EMAIL");
  ASSERT_EQ(email.size(), 1u);
  EXPECT_EQ(email[0].attribute, jam_attribute::kPrivate);  // no area type in the e-mail area
  std::vector<JamMessage> local = ReadJam(board, "LOCAL");
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[1].text, "2\r");
  EXPECT_EQ(board.ReadFile(TelegardBase("KEPT") + ".JHR"),
            (Bytes{'o', 'l', 'd', ' ', 'b', 'a', 's', 'e'}));
  EXPECT_FALSE(board.Exists(TelegardBase("KEPT") + ".JDX"));
  EXPECT_EQ(ReadSquish(board, "SQ").size(), 1u);
  EXPECT_FALSE(board.Exists(TelegardBase("LOST") + ".JHR"));
  std::vector<MessageAreaRecord> records = board.ReadRecords<MessageAreaRecord::kSize>(
      std::string(TestBoard::kTelegardData) + "MAREAS.DAT");
  // Four areas were listed but five records are expected, with one ahead of the listed ones. SQ,
  // third in the list, is therefore at index 3 and LOST at index 4.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[3].U8(ta::kBaseFormat.offset), 2);
  EXPECT_EQ(records[4].U8(ta::kBaseFormat.offset), 1);  // the missing base keeps its record
}

}  // namespace
}  // namespace korva::testing
