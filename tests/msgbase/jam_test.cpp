// The JAM writer, byte for byte, with its lock and where it differs from the old writer.
#include "msgbase/jam.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/calendar.h"
#include "msgbase_support.h"
#include "platform/host/clock.h"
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
using msgbase_testing::U32At;

constexpr UnixTime kCreated = 825'595'200;  // 1996-02-29 12:00:00
constexpr UnixTime kWritten = 800'000'000;  // 1995-05-09 06:13:20

class JamTest : public ::testing::Test, protected msgbase_testing::CountedWaits {
 protected:
  JamTest() {
    sharing.share_present = true;
    sharing.default_open_mode = kOpenReadWrite;
    host.settings.fixed_now = DateTime{1996, 2, 29, 12, 0, 0};
    ShortenRetries(jam.lock_policy());
  }
  std::string Base() const { return dir / "GENERAL"; }
  Bytes File(std::string_view extension) const {
    return ReadHostFile(Base() + std::string(extension));
  }

  // A message as the message conversion hands it over: a local area's, by
  // default.
  static OutgoingMessage Message(std::string_view from, std::string_view to,
                                 std::string_view subject, std::string_view text,
                                 std::uint32_t attributes = message_attribute::kLocalArea) {
    OutgoingMessage message;
    message.from = from;
    message.to = to;
    message.subject = subject;
    message.written = kWritten;
    message.attributes = attributes;
    message.text = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    return message;
  }
  void WriteMessage(std::string_view from, std::string_view to, std::string_view subject,
                    std::string_view text) {
    jam.Append(Message(from, to, subject, text));
  }

  TempDir dir;
  Host host;
  FileSharing& sharing = host.sharing;
  JamBase jam{host};
};

// The base header after `messages` messages, `active` of them not deleted.
Bytes ExpectedBaseHeader(std::uint32_t messages, std::uint32_t active) {
  return ByteBuilder()
      .text(std::string_view("JAM\0", 4))
      .u32(kCreated)
      .u32(messages)  // ModCounter
      .u32(active)    // ActiveMsgs
      .u32(0xFFFFFFFF)
      .u32(1)
      .zeros(1000)
      .get();
}
Bytes ExpectedBaseHeader(std::uint32_t messages) {
  return ExpectedBaseHeader(messages, messages);
}

TEST(NameCrc32, PublishedValues) {
  EXPECT_EQ(NameCrc32(""), 0xFFFFFFFFu);
  EXPECT_EQ(NameCrc32("abc"), 0xCADBBE3Du);
  EXPECT_EQ(NameCrc32("all users"), 0x4CB1BA11u);
}

TEST_F(JamTest, CreatesAnEmptyBase) {
  jam.Create(Base());
  jam.Close();
  EXPECT_EQ(File(".JHR"), ExpectedBaseHeader(0));
  EXPECT_TRUE(File(".JDT").empty());
  EXPECT_TRUE(File(".JDX").empty());
  EXPECT_TRUE(File(".JLR").empty());
}

TEST_F(JamTest, OneMessageBaseByteForByte) {
  jam.Create(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\rWorld\r");
  jam.Close();

  Bytes expected = ByteBuilder()
                       .bytes(ExpectedBaseHeader(1))
                       // The fixed header.
                       .text(std::string_view("JAM\0", 4))
                       .u16(1)                            // Revision
                       .u16(0)                            // ReservedWord
                       .u32((8 + 5) + (8 + 9) + (8 + 7))  // SubfieldLen
                       .u32(0)                            // TimesRead
                       .u32(0xFFFFFFFF)                   // MsgIdCRC
                       .u32(0xFFFFFFFF)                   // ReplyCRC
                       .u32(0)
                       .u32(0)
                       .u32(0)  // ReplyTo, Reply1st, ReplyNext
                       .u32(kWritten)
                       .u32(0)
                       .u32(0)           // DateReceived, DateProcessed
                       .u32(1)           // MessageNumber
                       .u32(0x00800000)  // Attribute: MSG_TYPELOCAL
                       .u32(0)           // Attribute2
                       .u32(0)           // TxtOffset
                       .u32(12)          // TxtLen
                       .u32(0xFFFFFFFF)  // PasswordCRC
                       .u32(0)           // Cost
                       // Sender, receiver, subject.
                       .u16(2)
                       .u16(0)
                       .u32(5)
                       .text("Sysop")
                       .u16(3)
                       .u16(0)
                       .u32(9)
                       .text("All Users")
                       .u16(6)
                       .u16(0)
                       .u32(7)
                       .text("Welcome")
                       .get();
  EXPECT_EQ(File(".JHR"), expected);
  EXPECT_EQ(File(".JHR").size(), 1024u + 76 + 13 + 17 + 15);
  EXPECT_EQ(File(".JDT"), ByteBuilder().text("Hello\rWorld\r").get());
  EXPECT_EQ(File(".JDX"), ByteBuilder().u32(0x4CB1BA11).u32(1024).get());
  EXPECT_TRUE(File(".JLR").empty());
}

TEST_F(JamTest, SecondMessage) {
  jam.Create(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\rWorld\r");
  std::size_t first_end = File(".JHR").size();
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  jam.Close();

  Bytes jhr = File(".JHR");
  EXPECT_EQ(Bytes(jhr.begin(), jhr.begin() + 1024), ExpectedBaseHeader(2));
  Bytes jdx = File(".JDX");
  ASSERT_EQ(jdx.size(), 16u);
  EXPECT_EQ(U32At(jdx, 0), 0x4CB1BA11u);
  EXPECT_EQ(U32At(jdx, 4), 1024u);
  EXPECT_EQ(U32At(jdx, 8), NameCrc32("sysop"));
  EXPECT_EQ(U32At(jdx, 12), first_end);
  std::size_t h = first_end;
  EXPECT_EQ(U32At(jhr, h + 48), 2u);   // MessageNumber
  EXPECT_EQ(U32At(jhr, h + 60), 12u);  // TxtOffset: the first message's TxtLen
  EXPECT_EQ(U32At(jhr, h + 64), 7u);   // TxtLen
  EXPECT_EQ(U32At(jhr, h + 8), (8u + 14) + (8 + 5) + (8 + 11));
  EXPECT_EQ(jhr.size(), h + 76 + 22 + 13 + 19);
  EXPECT_EQ(File(".JDT"), ByteBuilder().text("Hello\rWorld\rThanks\r").get());
}

// A deleted message keeps its place in the index and its number, and
// the messages after it number on; ActiveMsgs counts only the others.
TEST_F(JamTest, ADeletedMessageIsNumberedButNotActive) {
  jam.Create(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\r");
  jam.Append(Message("Sysop", "All Users", "Gone", "Old\r",
                     message_attribute::kLocalArea | message_attribute::kDeleted));
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  jam.Close();

  Bytes jhr = File(".JHR");
  EXPECT_EQ(Bytes(jhr.begin(), jhr.begin() + 1024), ExpectedBaseHeader(3, 2));
  Bytes jdx = File(".JDX");
  ASSERT_EQ(jdx.size(), 24u);
  for (std::uint32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(U32At(jhr, U32At(jdx, n * 8 + 4) + 48), n + 1) << "MessageNumber";
  }
}

// A netmail message with a second name fills six of the fifteen slots;
// they are written in slot order, whatever order the message names them in.
TEST_F(JamTest, TheSlotsAMessageFillsInOrder) {
  jam.Create(Base());
  OutgoingMessage message = Message("s", "r", "j", "", message_attribute::kNetmail);
  message.from_alias = "k";
  message.orig = {2, 100, 5, 0};
  message.dest = {2, 100, 6, 1};
  jam.Append(message);
  jam.Close();
  Bytes jhr = File(".JHR");
  const std::pair<std::uint16_t, std::string> expected[] = {
      {0, "2:100/5.0"}, {1, "2:100/6.1"}, {2, "s"}, {3, "r"}, {6, "j"}, {2000, "k"}};
  std::size_t at = 1024 + 76;
  std::uint32_t length = 0;
  for (const auto& [kind, text] : expected) {
    EXPECT_EQ(msgbase_testing::U16At(jhr, at), kind);
    EXPECT_EQ(msgbase_testing::U16At(jhr, at + 2), 0);
    ASSERT_EQ(U32At(jhr, at + 4), text.size());
    EXPECT_EQ(std::string(jhr.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          jhr.begin() + static_cast<std::ptrdiff_t>(at + 8 + text.size())),
              text);
    at += 8 + text.size();
    length += static_cast<std::uint32_t>(8 + text.size());
  }
  EXPECT_EQ(at, jhr.size());
  EXPECT_EQ(U32At(jhr, 1024 + 8), length);                    // SubfieldLen
  EXPECT_EQ(U32At(jhr, 1024 + 52), jam_attribute::kTypeNet);  // Attribute
  EXPECT_EQ(U32At(File(".JDX"), 0), NameCrc32("r"));
}

TEST_F(JamTest, EmptySlotsAndEmptyText) {
  jam.Create(Base());
  WriteMessage("Sysop", "", "", "");
  jam.Close();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(jhr.size(), 1024u + 76 + 8 + 5);
  EXPECT_EQ(U32At(jhr, 1024 + 8), 13u);  // SubfieldLen: the sender only
  EXPECT_EQ(U32At(jhr, 1024 + 64), 0u);  // TxtLen
  EXPECT_TRUE(File(".JDT").empty());
  EXPECT_EQ(U32At(File(".JDX"), 0), 0xFFFFFFFFu);  // CRC of the empty name
}

TEST_F(JamTest, ReceiverCrcIgnoresCase) {
  jam.Create(Base());
  WriteMessage("a", "All Users", "s", "t");
  WriteMessage("a", "ALL USERS", "s", "t");
  WriteMessage("a", "all users", "s", "t");
  jam.Close();
  Bytes jdx = File(".JDX");
  EXPECT_EQ(U32At(jdx, 0), 0x4CB1BA11u);
  EXPECT_EQ(U32At(jdx, 8), 0x4CB1BA11u);
  EXPECT_EQ(U32At(jdx, 16), 0x4CB1BA11u);
  // The subfield keeps the name as given.
  Bytes jhr = File(".JHR");
  EXPECT_NE(std::search(jhr.begin(), jhr.end(), std::begin("ALL USERS"), std::end("ALL USERS") - 1),
            jhr.end());
}

TEST_F(JamTest, SlotTextsAreCutTo255) {
  jam.Create(Base());
  const std::string from(300, 'x');
  WriteMessage(from, "r", "s", "");
  jam.Close();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(U32At(jhr, 1024 + 76 + 4), 255u);
}

// the whole text is written, also beyond 65,280 bytes.
TEST_F(JamTest, LongTextIsWrittenWhole) {
  std::string text;
  for (int i = 0; text.size() < 70'000; ++i) text += "line " + std::to_string(i) + "\r";
  jam.Create(Base());
  WriteMessage("", "All", "", text);
  jam.Close();
  Bytes jdt = File(".JDT");
  EXPECT_EQ(std::string(jdt.begin(), jdt.end()), text);
  EXPECT_EQ(U32At(File(".JHR"), 1024 + 64), text.size());
}

TEST_F(JamTest, OpenKeepsAnExistingBaseAndAppends) {
  jam.Create(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\rWorld\r");
  jam.Close();
  jam.Open(Base());
  EXPECT_EQ(File(".JHR").size(), 1024u + 76 + 45);
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  jam.Close();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(U32At(jhr, 12), 2u);
  EXPECT_EQ(U32At(jhr, 1024 + 76 + 45 + 48), 2u);
  EXPECT_EQ(File(".JDX").size(), 16u);
}

// ---- The lock ----

// Between two of korva's messages another program marks the first one read
// (TimesRead in its header) and counts the change in the base header: the
// next message counts on from the other program's ModCounter, and the
// change stays.
TEST_F(JamTest, AMessageChangedInPlaceBetweenOursKeepsTheChange) {
  jam.Create(Base());
  jam.Close();  // a base opened again: each message takes the lock
  jam.Open(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\r");
  OtherProgramWritesU32(Base() + ".JHR", 1024 + 12, 1);  // TimesRead
  OtherProgramWritesU32(Base() + ".JHR", 8, 7);          // ModCounter
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  jam.Close();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(U32At(jhr, 8), 8u);   // ModCounter
  EXPECT_EQ(U32At(jhr, 12), 2u);  // ActiveMsgs
  EXPECT_EQ(U32At(jhr, 1024 + 12), 1u);
}

}  // namespace
}  // namespace korva
