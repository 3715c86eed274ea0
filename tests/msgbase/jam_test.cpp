// The JAM writer, byte for byte, with its lock and where it differs from the old writer.
#include "msgbase/jam.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/calendar.h"
#include "msgbase_support.h"
#include "platform/clock.h"
#include "platform/error.h"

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

  // Fills the header and slots as the message conversion does.
  void FillMessage(std::string_view from, std::string_view to, std::string_view subject,
                   std::string_view text, UnixTime date = kWritten,
                   std::uint32_t attribute = jam_attribute::kTypeLocal) {
    jam.header.Clear();
    jam.subfields.Clear();
    jam.header.dateWritten = date;
    jam.header.passwordCrc = 0xFFFFFFFF;
    jam.header.attribute = attribute;
    jam.subfields[JamSlot::kSenderName] = std::string(from);
    jam.subfields[JamSlot::kReceiverName] = std::string(to);
    jam.subfields[JamSlot::kSubject] = std::string(subject);
    jam.header.txtLen = static_cast<std::uint32_t>(text.size());
    jam.AllocJamText();
    std::copy(text.begin(), text.end(), jam.text_data());
  }
  void WriteMessage(std::string_view from, std::string_view to, std::string_view subject,
                    std::string_view text) {
    FillMessage(from, to, subject, text);
    jam.WriteJamMessage();
    jam.FreeJamText();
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
  jam.CreateJamBase(Base());
  jam.CloseJamBase();
  EXPECT_EQ(File(".JHR"), ExpectedBaseHeader(0));
  EXPECT_TRUE(File(".JDT").empty());
  EXPECT_TRUE(File(".JDX").empty());
  EXPECT_TRUE(File(".JLR").empty());
}

TEST_F(JamTest, OneMessageBaseByteForByte) {
  jam.CreateJamBase(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\rWorld\r");
  jam.CloseJamBase();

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
  jam.CreateJamBase(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\rWorld\r");
  std::size_t first_end = File(".JHR").size();
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  jam.CloseJamBase();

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
  jam.CreateJamBase(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\r");
  FillMessage("Sysop", "All Users", "Gone", "Old\r", kWritten,
              jam_attribute::kTypeLocal | jam_attribute::kDeleted);
  jam.WriteJamMessage();
  jam.FreeJamText();
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  jam.CloseJamBase();

  Bytes jhr = File(".JHR");
  EXPECT_EQ(Bytes(jhr.begin(), jhr.begin() + 1024), ExpectedBaseHeader(3, 2));
  Bytes jdx = File(".JDX");
  ASSERT_EQ(jdx.size(), 24u);
  for (std::uint32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(U32At(jhr, U32At(jdx, n * 8 + 4) + 48), n + 1) << "MessageNumber";
  }
}

TEST_F(JamTest, AllFifteenSlotsInOrder) {
  jam.CreateJamBase(Base());
  FillMessage("", "", "", "");
  for (std::size_t slot = 0; slot < kJamSlotCount; ++slot) {
    jam.subfields.slots[slot] = std::string(1, static_cast<char>('a' + slot));
  }
  jam.WriteJamMessage();
  jam.CloseJamBase();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(U32At(jhr, 1024 + 8), 15u * 9);
  std::size_t at = 1024 + 76;
  for (std::size_t slot = 0; slot < kJamSlotCount; ++slot, at += 9) {
    EXPECT_EQ(msgbase_testing::U16At(jhr, at), kJamSubfieldKinds[slot]);
    EXPECT_EQ(msgbase_testing::U16At(jhr, at + 2), 0);
    EXPECT_EQ(U32At(jhr, at + 4), 1u);
    EXPECT_EQ(jhr.at(at + 8), 'a' + slot);
  }
  EXPECT_EQ(at, jhr.size());
  EXPECT_EQ(U32At(File(".JDX"), 0), NameCrc32("d"));
}

TEST_F(JamTest, EmptySlotsAndEmptyText) {
  jam.CreateJamBase(Base());
  WriteMessage("Sysop", "", "", "");
  jam.CloseJamBase();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(jhr.size(), 1024u + 76 + 8 + 5);
  EXPECT_EQ(U32At(jhr, 1024 + 8), 13u);  // SubfieldLen: the sender only
  EXPECT_EQ(U32At(jhr, 1024 + 64), 0u);  // TxtLen
  EXPECT_TRUE(File(".JDT").empty());
  EXPECT_EQ(U32At(File(".JDX"), 0), 0xFFFFFFFFu);  // CRC of the empty name
}

TEST_F(JamTest, ReceiverCrcIgnoresCase) {
  jam.CreateJamBase(Base());
  WriteMessage("a", "All Users", "s", "t");
  WriteMessage("a", "ALL USERS", "s", "t");
  WriteMessage("a", "all users", "s", "t");
  jam.CloseJamBase();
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
  jam.CreateJamBase(Base());
  FillMessage(std::string(300, 'x'), "r", "s", "");
  jam.WriteJamMessage();
  jam.CloseJamBase();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(U32At(jhr, 1024 + 76 + 4), 255u);
}

// the whole text is written, also beyond 65,280 bytes.
TEST_F(JamTest, LongTextIsWrittenWhole) {
  std::string text;
  for (int i = 0; text.size() < 70'000; ++i) text += "line " + std::to_string(i) + "\r";
  jam.CreateJamBase(Base());
  jam.header.Clear();
  jam.subfields.Clear();
  jam.subfields[JamSlot::kReceiverName] = "All";
  jam.SetJamText(text);
  EXPECT_EQ(jam.text_size(), text.size());
  jam.WriteJamMessage();
  jam.FreeJamText();
  EXPECT_EQ(jam.text_size(), 0u);
  jam.CloseJamBase();
  Bytes jdt = File(".JDT");
  EXPECT_EQ(std::string(jdt.begin(), jdt.end()), text);
  EXPECT_EQ(U32At(File(".JHR"), 1024 + 64), text.size());
}

TEST_F(JamTest, AllocJamTextSizesByTxtLen) {
  jam.header.txtLen = 65'535;
  jam.AllocJamText();
  EXPECT_EQ(jam.text_size(), 65'535u);
  jam.header.txtLen = 3;
  jam.AllocJamText();
  EXPECT_EQ(jam.text_size(), 3u);
  jam.FreeJamText();
  EXPECT_EQ(jam.text_size(), 0u);
}

TEST_F(JamTest, OpenKeepsAnExistingBaseAndAppends) {
  jam.CreateJamBase(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\rWorld\r");
  jam.CloseJamBase();
  jam.OpenJamBase(Base());
  EXPECT_EQ(File(".JHR").size(), 1024u + 76 + 45);
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  jam.CloseJamBase();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(U32At(jhr, 12), 2u);
  EXPECT_EQ(U32At(jhr, 1024 + 76 + 45 + 48), 2u);
  EXPECT_EQ(File(".JDX").size(), 16u);
}

TEST_F(JamTest, IndexOperationsBeyondTheEndDoNothing) {
  jam.CreateJamBase(Base());
  jam.index.userCrc = 1;
  jam.index.hdrOffset = 2;
  jam.WriteJamIndex(1);  // the index is empty: record 1 is beyond its end
  EXPECT_TRUE(File(".JDX").empty());
  EXPECT_EQ(jam.current_index(), 0);
  jam.WriteJamIndex(0);  // appends
  EXPECT_EQ(File(".JDX").size(), 8u);
  jam.index.userCrc = 7;
  jam.ReadJamIndex(1);  // no record 1: nothing happens
  EXPECT_EQ(jam.index.userCrc, 7u);
  jam.ReadJamIndex(0);
  EXPECT_EQ(jam.index.userCrc, 1u);
  jam.CloseJamBase();
}

TEST_F(JamTest, ReadBaseHeaderMakesANewOneForAShortFile) {
  jam.OpenJamBase(Base());  // four new, empty files
  EXPECT_TRUE(File(".JHR").empty());
  jam.ReadJamBaseHeader();
  EXPECT_EQ(File(".JHR"), ExpectedBaseHeader(0));
  jam.CloseJamBase();
}

// ---- The lock ----

// While another program holds the lock, each single operation that writes
// under it refuses with the run-time error 33 and writes nothing (the whole
// message refusing so is a test of writer_test.cpp).
TEST_F(JamTest, EachOperationUnderTheLockRefuses) {
  jam.CreateJamBase(Base());
  jam.CloseJamBase();  // a base opened again: each message takes the lock
  jam.OpenJamBase(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\r");
  Bytes jhr = File(".JHR"), jdt = File(".JDT"), jdx = File(".JDX");
  LockHolder other(Base() + ".JHR");
  ASSERT_TRUE(other.locked());
  FillMessage("Sysop", "All Users", "Second", "More\r");
  EXPECT_THROW(jam.WriteJamBaseHeader(), RuntimeError);
  EXPECT_THROW(jam.WriteJamIndex(1), RuntimeError);
  EXPECT_THROW(jam.WriteJamMessageHeader(0), RuntimeError);
  EXPECT_THROW(jam.WriteJamText(), RuntimeError);
  EXPECT_THROW(jam.AddJamSubfield(2, "x"), RuntimeError);
  EXPECT_EQ(File(".JHR"), jhr);
  EXPECT_EQ(File(".JDX"), jdx);
  EXPECT_EQ(File(".JDT"), jdt);
  EXPECT_FALSE(jam.lock_held());
  jam.FreeJamText();
  jam.CloseJamBase();
}

// Between two of korva's messages another program marks the first one read
// (TimesRead in its header) and counts the change in the base header: the
// next message counts on from the other program's ModCounter, and the
// change stays.
TEST_F(JamTest, AMessageChangedInPlaceBetweenOursKeepsTheChange) {
  jam.CreateJamBase(Base());
  jam.CloseJamBase();  // a base opened again: each message takes the lock
  jam.OpenJamBase(Base());
  WriteMessage("Sysop", "All Users", "Welcome", "Hello\r");
  OtherProgramWritesU32(Base() + ".JHR", 1024 + 12, 1);  // TimesRead
  OtherProgramWritesU32(Base() + ".JHR", 8, 7);          // ModCounter
  WriteMessage("Another Reader", "Sysop", "Re: Welcome", "Thanks\r");
  jam.CloseJamBase();
  Bytes jhr = File(".JHR");
  EXPECT_EQ(U32At(jhr, 8), 8u);   // ModCounter
  EXPECT_EQ(U32At(jhr, 12), 2u);  // ActiveMsgs
  EXPECT_EQ(U32At(jhr, 1024 + 12), 1u);
}

}  // namespace
}  // namespace korva
