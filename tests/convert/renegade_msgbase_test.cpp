#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/message_test_base.h"
#include "platform/host/error.h"
#include "renegade/msgbase.h"
#include "support/board.h"

namespace korva::testing {
namespace {

namespace rh = rg::message_header;

std::string Convert(std::string block) {
  // Exactly the block's bytes, so a write past its end shows under the sanitizer.
  std::vector<std::uint8_t> bytes(block.begin(), block.end());
  ConvertStoredLines(bytes.data(), bytes.size());
  return std::string(bytes.begin(), bytes.end());
}

TEST(RenegadeMessageLines, ConvertsInPlace) {
  const std::string full(255, 'x');
  struct Case {
    std::string stored, converted;
  } cases[] = {
      // Five letters, an empty line, three letters: 11 bytes either way.
      {std::string("\x05Hello\x00\x03"
                   "abc",
                   11),
       "Hello\r\rabc\r"},
      {std::string(1, '\xFF') + full, full + "\r"},
      {std::string(1, '\0'), "\r"},
      {"", ""},
      // Control characters, colour codes and kludges pass through as stored.
      {std::string("\x06\x01MSGID\x05|14^1", 13), "\x01MSGID\r|14^1\r"},
      // A length byte reaching past the block: what lies inside is kept and
      // the block's last byte ends the line.
      {"\x05"
       "ab",
       "ab\r"},
      {"\x02"
       "ab\x09"
       "c",
       "ab\rc\r"},
      {"\x03"
       "abc\x01",
       "abc\r\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.stored), c.converted) << c.converted;
  }
}

class RenegadeBaseTest : public ::testing::Test {
 protected:
  std::string Base(const std::string& name) const {
    return std::string(TestBoard::kRenegadeMessages) + name;
  }
  TestBoard board;
};

TEST_F(RenegadeBaseTest, ReadsHeadersAndTexts) {
  StoredMessage first = Message("sysop", "All", "Welcome", {"Hello", "", "World"}, 0x62);
  first.from_second = "The Boss";
  first.origin_date = "09 May 95  06:13:20";
  first.net_attributes = 0x0181;
  first.from_address = {2, 100, 5, 0};
  first.to_address = {1, 2, 3, 4};
  StoredMessage second = Message("Jo", "Sam", "Re: Welcome", {"Hi"});
  WriteRenegadeBase(board, "GENERAL", {first, second});

  ASSERT_TRUE(RenegadeMessageBase::Exists(board.run.host, Base("GENERAL")));
  RenegadeMessageBase base;
  base.Open(board.run.host, Base("GENERAL"));
  ASSERT_EQ(base.MessageCount(), 2);

  const RenegadeMessageHeader& h = base.ReadMessageHeader(0);
  EXPECT_EQ(h.senderName(), "sysop");
  EXPECT_EQ(h.senderSecondName(), "The Boss");
  EXPECT_EQ(h.receiverName(), "All");
  EXPECT_EQ(h.subject(), "Welcome");
  EXPECT_EQ(h.originDate(), "09 May 95  06:13:20");
  EXPECT_EQ(h.senderAddress(), (RenegadeAddress{2, 100, 5, 0}));
  EXPECT_EQ(h.receiverAddress(), (RenegadeAddress{1, 2, 3, 4}));
  EXPECT_EQ(h.dateWritten(), 800'000'000);
  EXPECT_EQ(h.messageStatus(), 0x62);
  EXPECT_EQ(h.netAttributes(), 0x0181);
  EXPECT_EQ(h.textPosition(), 1);
  std::vector<std::uint8_t> text(h.textLength());
  ASSERT_EQ(base.ReadMessageText(h, text.data(), text.size()), text.size());
  EXPECT_EQ(std::string(text.begin(), text.end()), "Hello\r\rWorld\r");

  // A length byte larger than its field reads no further than the field.
  RenegadeMessageHeader damaged = h;
  damaged.SetU8(rh::kSenderName.offset, 255);
  damaged.SetU8(rh::kSubject.offset, 200);
  EXPECT_EQ(damaged.senderName().size(), 36u);
  EXPECT_EQ(damaged.subject().size(), 40u);

  const RenegadeMessageHeader& h2 = base.ReadMessageHeader(1);
  EXPECT_EQ(h2.senderName(), "Jo");
  text.assign(h2.textLength(), 0);
  base.ReadMessageText(h2, text.data(), text.size());
  EXPECT_EQ(std::string(text.begin(), text.end()), "Hi\r");
  base.Close();
}

TEST_F(RenegadeBaseTest, NeedsBothFiles) {
  board.WriteFile(Base("ONLYHDR") + ".HDR", std::string(RenegadeMessageHeader::kSize, '\0'));
  board.WriteFile(Base("ONLYDAT") + ".DAT", "x");
  EXPECT_FALSE(RenegadeMessageBase::Exists(board.run.host, Base("ONLYHDR")));
  EXPECT_FALSE(RenegadeMessageBase::Exists(board.run.host, Base("ONLYDAT")));
  EXPECT_FALSE(RenegadeMessageBase::Exists(board.run.host, Base("NONE")));
}

TEST_F(RenegadeBaseTest, CountsWholeHeaderRecordsOnly) {
  board.WriteFile(Base("EMPTY") + ".HDR", "");
  board.WriteFile(Base("EMPTY") + ".DAT", "");
  RenegadeMessageBase base;
  base.Open(board.run.host, Base("EMPTY"));
  EXPECT_EQ(base.MessageCount(), 0);
  base.Close();

  board.WriteFile(Base("TORN") + ".HDR", std::string(RenegadeMessageHeader::kSize + 100, '\0'));
  board.WriteFile(Base("TORN") + ".DAT", "");
  base.Open(board.run.host, Base("TORN"));
  EXPECT_EQ(base.MessageCount(), 1);
  base.Close();
}

// The stored text is read only when all of it lies inside the text file; any
// other header gives a block of zero bytes, which become empty lines.
TEST_F(RenegadeBaseTest, NeverReadsOutsideTheTextFile) {
  // A text file of 10 bytes: one stored line of 9 letters.
  board.WriteFile(Base("B") + ".DAT",
                  "\x09"
                  "abcdefghi");
  board.WriteFile(Base("B") + ".HDR", std::string(RenegadeMessageHeader::kSize, '\0'));
  RenegadeMessageBase base;
  base.Open(board.run.host, Base("B"));

  struct Case {
    std::int32_t position;
    std::uint16_t length;
    std::string text;
  } cases[] = {
      {1, 10, "abcdefghi\r"},          // the text ends on the file's last byte
      {2, 10, std::string(10, '\r')},  // one byte beyond the end
      {10, 1, "\r"},                   // the last byte alone (a length byte of 9 cut to the block)
      {11, 1, "\r"},                   // starts past the end
      {0, 5, std::string(5, '\r')},    // there is no byte 0
      {-5, 5, std::string(5, '\r')},   // a negative position
      {INT32_MIN, 65535, std::string(65535, '\r')},
      {INT32_MAX, 65535, std::string(65535, '\r')},
      {INT32_MAX, 1, "\r"},  // would wrap round in 32 bits
      {1, 0, ""},
      {5000, 0, ""},
  };
  for (const Case& c : cases) {
    RenegadeMessageHeader h;
    h.SetI32(rh::kTextPosition.offset, c.position);
    h.SetU16(rh::kTextLength.offset, c.length);
    std::vector<std::uint8_t> buffer(c.length, 0xEE);
    EXPECT_EQ(base.ReadMessageText(h, buffer.data(), buffer.size()), c.length);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.text)
        << "position " << c.position << " length " << c.length;
  }
  base.Close();
}

TEST_F(RenegadeBaseTest, DeliversNoMoreThanTheBufferHolds) {
  board.WriteFile(Base("B") + ".DAT",
                  "\x03"
                  "abc\x03"
                  "def");
  board.WriteFile(Base("B") + ".HDR", std::string(RenegadeMessageHeader::kSize, '\0'));
  RenegadeMessageBase base;
  base.Open(board.run.host, Base("B"));
  RenegadeMessageHeader h;
  h.SetI32(rh::kTextPosition.offset, 1);
  h.SetU16(rh::kTextLength.offset, 8);
  std::vector<std::uint8_t> buffer(6);
  EXPECT_EQ(base.ReadMessageText(h, buffer.data(), buffer.size()), 6u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abc\rd\r");
  base.Close();
}

TEST_F(RenegadeBaseTest, MissingFilesStopWithErrorTwo) {
  RenegadeMessageBase base;
  try {
    base.Open(board.run.host, Base("GONE"));
    FAIL() << "opened a missing base";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), 2);
  }
}

}  // namespace
}  // namespace korva::testing
