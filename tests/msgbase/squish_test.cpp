// The Squish writer, byte for byte, with its lock and where it differs from the old writer.
#include "msgbase/squish.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase_support.h"
#include "platform/host/error.h"

namespace korva {
namespace {

using msgbase_testing::ByteBuilder;
using msgbase_testing::Bytes;
using msgbase_testing::LockHolder;
using msgbase_testing::OtherProcessCanLock;
using msgbase_testing::OtherProgramWritesU32;
using msgbase_testing::ReadHostFile;
using msgbase_testing::TempDir;
using msgbase_testing::U16At;
using msgbase_testing::U32At;

// Drives SquishBase through whole bases and compares the .SQD, .SQI and .SQL files with bytes
// worked out by hand. The offsets follow from three sizes: a 256-byte base header, a 28-byte frame
// header and a 238-byte XMSG, with the text right behind it. Frames are linked both ways by file
// offset, and the index has 12 bytes per message: frame offset, message id and receiver hash. Most
// tests close the base before they read its files. The last one changes a file between two
// appends, as another program would.
constexpr UnixTime kWritten = 800'000'000;  // 1995-05-09 06:13:20
// Date in the low half, time in the high half. The date is 15 * 512 + 5 * 32 + 9 = 7849 (1EA9),
// with years counted from 1980. The time is 6 * 2048 + 13 * 32 + 10 = 12714 (31AA), as the 20
// seconds are stored in steps of two.
constexpr std::uint32_t kStamp = 0x31AA1EA9;

// Three letters can be followed by hand, each step being the old value times 16 plus the letter:
// 0x61, 0x672, 0x6783. Ten letters no longer fit in 32 bits that way, so they also cover the
// folding of the high bits. Upper and lower case must hash alike, since a receiver is looked up
// whatever the case of the name.
TEST(SquishHash, PublishedValues) {
  EXPECT_EQ(SquishHash("abc"), 0x6783u);
  EXPECT_EQ(SquishHash("abcdefghij"), 0x1ABEFEFAu);
  EXPECT_EQ(SquishHash(""), 0u);
  EXPECT_EQ(SquishHash("ABCDEFGHIJ"), 0x1ABEFEFAu);
  EXPECT_EQ(SquishHash("All Users"), SquishHash("all users"));
  EXPECT_EQ(SquishHash("all users"), 0x2E7CFCB3u);
}

TEST(SquishStamp, PublishedExample) {
  std::uint32_t stamp = UnixToSquishStamp(kWritten);
  EXPECT_EQ(stamp & 0xFFFF, 7849u);  // 1EA9
  EXPECT_EQ(stamp >> 16, 12714u);    // 31AA
  EXPECT_EQ(stamp, kStamp);
  // Odd seconds are halved down; 1980-01-01 is date half 33.
  EXPECT_EQ(UnixToSquishStamp(DateToUnix(1980, 1, 1, 0, 0, 1)), 33u);
  // 59 seconds become 29, the largest value the seconds part takes here.
  EXPECT_EQ(UnixToSquishStamp(DateToUnix(2000, 12, 31, 23, 59, 59)) >> 16,
            23u * 2048 + 59 * 32 + 29);
}

TEST(SquishStamp, YearsBefore1980WrapIn16Bits) {
  // The year part is -10, so the date half is -5120 + 33 = -5087, which is 60449 in 16 bits. The
  // mask keeps the check to that half.
  std::uint32_t stamp = UnixToSquishStamp(0);  // 1970-01-01
  EXPECT_EQ(stamp & 0xFFFF, static_cast<std::uint16_t>(-10 * 512 + 32 + 1));
}

// The members depend on their order: squish is built from host, and sharing refers into it, so
// host must stay above both. Destruction runs in reverse, so the writer goes before the host and
// the temporary directory.
class SquishTest : public ::testing::Test, protected msgbase_testing::CountedWaits {
 protected:
  SquishTest() {
    sharing.share_present = true;
    sharing.default_open_mode = kOpenReadWrite;
    // Puts the counting wait into this writer's own lock policy, so a retry does not sleep.
    ShortenRetries(squish.lock_policy());
  }

  std::string Base() const { return dir / "GENERAL"; }
  Bytes File(std::string_view extension) const {
    return ReadHostFile(Base() + std::string(extension));
  }

  // A netmail message marked local and private, as the message conversion
  // hands it over.
  void WriteMessage(std::string_view from, std::string_view to, std::string_view subject,
                    const std::string& text) {
    OutgoingMessage message;
    message.from = from;
    message.to = to;
    message.subject = subject;
    message.fidonet_date = "09 May 95  06:13:20";
    message.written = kWritten;
    message.orig = {2, 100, 5, 0};
    message.dest = {2, 100, 6, 1};
    message.attributes =
        message_attribute::kNetmail | message_attribute::kLocal | message_attribute::kPrivate;
    // The message only views the caller's text, which has to stay alive until Append returns.
    message.text = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    squish.Append(message);
  }

  TempDir dir;
  Host host;
  FileSharing& sharing = host.sharing;
  SquishBase squish{host};
};

// Builds the 256 bytes expected at the start of .SQD. Begin lands at offset 104, last at 108 and
// end at 120, which the chain tests read directly. The uid is the next message id, so two messages
// give 3, but a base without messages has 0 there and not 1.
Bytes ExpectedBaseHeader(std::uint32_t messages, std::uint32_t begin, std::uint32_t last,
                         std::uint32_t end) {
  return ByteBuilder()
      .u16(256)
      .u16(0)
      .u32(messages)  // num_msg
      .u32(messages)  // high_msg
      .u32(0)
      .u32(0)
      .u32(messages == 0 ? 0 : messages + 1)  // uid
      .zeros(80)
      .u32(begin)
      .u32(last)
      .u32(0)
      .u32(0)
      .u32(end)
      .u32(0)
      .u16(0)
      .u16(28)
      .zeros(124)
      .get();
}

// With no frames, begin and last are 0 and end is 256, the place where the first frame will go.
TEST_F(SquishTest, CreatesAnEmptyBase) {
  squish.Create(Base());
  squish.Close();
  EXPECT_EQ(File(".SQD"), ExpectedBaseHeader(0, 0, 0, 256));
  EXPECT_TRUE(File(".SQI").empty());
  EXPECT_TRUE(File(".SQL").empty());
}

TEST_F(SquishTest, OneMessageBaseOf622Bytes) {
  std::string text;
  // Each tenth character is a carriage return, so the text has line ends that must reach the file
  // unchanged.
  for (int i = 0; i < 100; ++i) text += static_cast<char>(i % 10 == 9 ? '\r' : 'a' + i % 26);
  squish.Create(Base());
  WriteMessage("Sysop", "All Users", "Welcome", text);
  squish.Close();

  // 256 + 28 + 238 + 100 = 622. Both frame lengths count the XMSG and the text but not the frame
  // header, hence 338. The attribute 0x0101 is private plus local; the netmail mark adds no bit of
  // its own.
  Bytes expected = ByteBuilder()
                       .bytes(ExpectedBaseHeader(1, 256, 256, 622))
                       // The frame header.
                       .u32(0xAFAE4453)
                       .u32(0)    // next_frame
                       .u32(0)    // prev_frame
                       .u32(338)  // frame_length
                       .u32(338)  // msg_length
                       .u32(0)    // clen
                       .u16(0)    // frame_type
                       .u16(0)
                       // The XMSG.
                       .u32(0x0101)
                       .field("Sysop", 36)
                       .field("All Users", 36)
                       .field("Welcome", 72)
                       .u16(2)
                       .u16(100)
                       .u16(5)
                       .u16(0)
                       .u16(2)
                       .u16(100)
                       .u16(6)
                       .u16(1)
                       .u32(kStamp)
                       .u32(kStamp)
                       .u16(0)     // utc_ofs
                       .u32(0)     // replyto
                       .zeros(36)  // replies
                       .u32(1)     // umsgid
                       .field("09 May 95  06:13:20", 20)
                       .text(text)
                       .get();
  ASSERT_EQ(expected.size(), 622u);
  EXPECT_EQ(File(".SQD"), expected);
  // The index stores the hash of the receiver's name, not of the sender's.
  EXPECT_EQ(File(".SQI"), ByteBuilder().u32(256).u32(1).u32(0x2E7CFCB3).get());
  EXPECT_TRUE(File(".SQL").empty());
  // The stamp in the file: date half first.
  Bytes sqd = File(".SQD");
  // The stamp begins 164 bytes into the XMSG: 4 for the attribute, 36 + 36 + 72 for the names and
  // subject, and 16 for the two addresses.
  EXPECT_EQ(Bytes(sqd.begin() + 256 + 28 + 164, sqd.begin() + 256 + 28 + 168),
            (Bytes{0xA9, 0x1E, 0xAA, 0x31}));
}

TEST_F(SquishTest, SecondMessageUpdatesTheChain) {
  std::string first(100, 'x'), second = "Thanks\r";
  squish.Create(Base());
  WriteMessage("Sysop", "All Users", "Welcome", first);
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", second);
  squish.Close();

  std::uint32_t second_frame = 622;
  // 622 + 28 + 238 + 7 = 895, which is both the file size and the end offset in the base header.
  std::uint32_t end = second_frame + 28 + 238 + 7;
  Bytes sqd = File(".SQD");
  ASSERT_EQ(sqd.size(), end);
  EXPECT_EQ(Bytes(sqd.begin(), sqd.begin() + 256), ExpectedBaseHeader(2, 256, 622, end));
  EXPECT_EQ(U32At(sqd, 20), 3u);  // uid
  // The first frame now points forward; the second back.
  EXPECT_EQ(U32At(sqd, 256 + 4), second_frame);
  EXPECT_EQ(U32At(sqd, 256 + 8), 0u);
  // Linking the second frame must leave the first frame's length as it was.
  EXPECT_EQ(U32At(sqd, 256 + 12), 338u);
  EXPECT_EQ(U32At(sqd, second_frame + 0), 0xAFAE4453u);
  EXPECT_EQ(U32At(sqd, second_frame + 4), 0u);
  EXPECT_EQ(U32At(sqd, second_frame + 8), 256u);
  EXPECT_EQ(U32At(sqd, second_frame + 12), 245u);
  EXPECT_EQ(U32At(sqd, second_frame + 16), 245u);
  // The id sits 214 bytes into the XMSG, just before the 20-byte date field.
  EXPECT_EQ(U32At(sqd, second_frame + 28 + 214), 2u);  // umsgid
  EXPECT_EQ(std::string(sqd.end() - 7, sqd.end()), second);
  Bytes sqi = File(".SQI");
  EXPECT_EQ(sqi, ByteBuilder()
                     .u32(256)
                     .u32(1)
                     .u32(SquishHash("all users"))
                     .u32(622)
                     .u32(2)
                     .u32(SquishHash("sysop"))
                     .get());
}

// Three messages are the fewest that give a middle frame, which needs a link in both directions.
// The texts differ in length so that a wrong frame size shows up as a wrong offset: the frames
// start at 256, 523 and 791, and the file ends at 1060.
TEST_F(SquishTest, ThirdMessageKeepsTheChainWhole) {
  squish.Create(Base());
  WriteMessage("a", "b", "c", "1");
  WriteMessage("a", "b", "c", "22");
  WriteMessage("a", "b", "c", "333");
  squish.Close();
  Bytes sqd = File(".SQD");
  std::uint32_t f1 = 256, f2 = f1 + 28 + 239, f3 = f2 + 28 + 240;
  EXPECT_EQ(U32At(sqd, f1 + 4), f2);
  EXPECT_EQ(U32At(sqd, f2 + 4), f3);
  EXPECT_EQ(U32At(sqd, f3 + 4), 0u);
  EXPECT_EQ(U32At(sqd, f3 + 8), f2);
  EXPECT_EQ(U32At(sqd, f2 + 8), f1);
  EXPECT_EQ(U32At(sqd, 104), f1);
  EXPECT_EQ(U32At(sqd, 108), f3);
  EXPECT_EQ(U32At(sqd, 120), sqd.size());
  EXPECT_EQ(U32At(sqd, 4), 3u);
  EXPECT_EQ(U32At(sqd, 20), 4u);
}

// Squish keeps no deleted messages: one handed to Append is not written.
TEST_F(SquishTest, AppendLeavesOutADeletedMessage) {
  // The deleted message goes first, so that anything it left behind would shift the frame and
  // index entry of the one after it.
  squish.Create(Base());
  OutgoingMessage message;
  message.from = "Sysop";
  message.attributes = message_attribute::kDeleted | message_attribute::kPrivate;
  squish.Append(message);
  message.attributes = message_attribute::kPrivate;
  squish.Append(message);
  squish.Close();
  Bytes sqd = File(".SQD");
  EXPECT_EQ(U32At(sqd, 4), 1u);  // num_msg
  EXPECT_EQ(U32At(sqd, 256 + 28), squish_attribute::kPrivate);
  // One index entry, so the deleted message left none either.
  EXPECT_EQ(File(".SQI").size(), 12u);
}

TEST_F(SquishTest, EmptyTextGivesFrameLength238) {
  squish.Create(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "");
  squish.Close();
  Bytes sqd = File(".SQD");
  EXPECT_EQ(sqd.size(), 256u + 28 + 238);
  EXPECT_EQ(U32At(sqd, 256 + 12), 238u);
  EXPECT_EQ(U32At(sqd, 256 + 16), 238u);
  EXPECT_EQ(U32At(sqd, 120), 522u);
}

// Index entries are 12 bytes with the hash at offset 8, so the four hashes are at 8, 20, 32 and
// 44. The 36-character name must hash like its first 35 characters.
TEST_F(SquishTest, ReceiverHashUsesAtMost35Characters) {
  std::string name35(35, 'N'), name36 = name35 + "Z";
  squish.Create(Base());
  WriteMessage("a", name35, "s", "");
  WriteMessage("a", name36, "s", "");
  WriteMessage("a", "Short Name", "s", "");
  WriteMessage("a", "SHORT NAME", "s", "");
  squish.Close();
  Bytes sqi = File(".SQI");
  EXPECT_EQ(U32At(sqi, 8), SquishHash(name35));
  EXPECT_EQ(U32At(sqi, 20), SquishHash(name35));
  // Shows that the 36th character would change the hash, without which the check above would prove
  // nothing.
  EXPECT_NE(SquishHash(name36), SquishHash(name35));
  EXPECT_EQ(U32At(sqi, 32), SquishHash("short name"));
  EXPECT_EQ(U32At(sqi, 44), SquishHash("short name"));
  // The to field holds all 36 characters, with no terminator.
  Bytes sqd = File(".SQD");
  std::uint32_t second = 256 + 28 + 238;
  // The receiver field starts 40 bytes into the XMSG, after the 4-byte attribute and the 36-byte
  // sender, and runs to 76.
  EXPECT_EQ(std::string(sqd.begin() + second + 28 + 40, sqd.begin() + second + 28 + 76), name36);
}

TEST_F(SquishTest, LongTextIsWrittenWhole) {
  // More than 65,535 bytes, so a length or offset cut to 16 bits would show: the frame length has
  // to be 70,238.
  std::string text(70'000, 'q');
  squish.Create(Base());
  WriteMessage("a", "b", "c", text);
  squish.Close();
  Bytes sqd = File(".SQD");
  EXPECT_EQ(sqd.size(), 256u + 28 + 238 + 70'000);
  EXPECT_EQ(U32At(sqd, 256 + 12), 238u + 70'000);
}

TEST_F(SquishTest, OpenKeepsAnExistingBaseAndAppends) {
  squish.Create(Base());
  WriteMessage("Sysop", "All Users", "Welcome", std::string(100, 'x'));
  squish.Close();
  squish.Open(Base());
  // Opening alone adds nothing to the base: still one message of 100 text bytes.
  EXPECT_EQ(File(".SQD").size(), 622u);
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  squish.Close();
  Bytes sqd = File(".SQD");
  EXPECT_EQ(U32At(sqd, 4), 2u);
  // The link is written into a frame from before the base was reopened, so the writer has to find
  // the last frame from the file.
  EXPECT_EQ(U32At(sqd, 256 + 4), 622u);
}

// A base opened with empty files (none was there) gets its base header
// with its first message.
TEST_F(SquishTest, AMessageInAnEmptyOpenedBaseMakesItsBaseHeader) {
  squish.Open(Base());
  // Opening writes no base header, unlike Create, which leaves 256 bytes.
  EXPECT_TRUE(File(".SQD").empty());
  WriteMessage("Sysop", "All Users", "Welcome", std::string(100, 'x'));
  squish.Close();
  Bytes sqd = File(".SQD");
  EXPECT_EQ(Bytes(sqd.begin(), sqd.begin() + 256), ExpectedBaseHeader(1, 256, 256, 622));
}

// ---- The lock ----

// Between two of korva's messages another program shortens the first one in
// place (its frame's msg_length; the base header stays as it was): linking
// the next frame to it keeps the change.
TEST_F(SquishTest, AFrameChangedInPlaceBetweenOursKeepsTheChange) {
  squish.Create(Base());
  squish.Close();  // a base opened again: each message takes the lock
  squish.Open(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\r");
  // The frame starts at 256 and msg_length is 16 bytes into it. The value drops from 244 to 241,
  // as if the text had gone from 6 bytes to 3.
  OtherProgramWritesU32(Base() + ".SQD", 256 + 16, 238 + 3);  // msg_length
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  squish.Close();
  Bytes sqd = File(".SQD");
  // The second frame still starts at 528, behind the space the first one was given, and not 3
  // bytes earlier.
  EXPECT_EQ(U32At(sqd, 256 + 4), 256u + 28 + 238 + 6);  // next_frame
  // Writing back a remembered copy of the first frame header would restore 244 here.
  EXPECT_EQ(U32At(sqd, 256 + 16), 238u + 3);
}

}  // namespace
}  // namespace korva
