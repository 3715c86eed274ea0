#include "records/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "platform/host/error.h"

namespace korva {
namespace {

using Small = Record<8>;

TEST(Record, IntegersAreLittleEndianAtTheirOffsets) {
  Small r;
  r.SetU16(0, 0x1234);
  r.SetU32(2, 0x89ABCDEF);
  r.SetI32At(4, -2);  // over the top half of the 32-bit field
  const std::uint8_t expected[8] = {0x34, 0x12, 0xEF, 0xCD, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(expected, expected + 8, r.data()));
  EXPECT_EQ(r.U16(0), 0x1234);
  EXPECT_EQ(r.I16(6), -1);
  EXPECT_EQ(r.I32(4), -2);
  EXPECT_EQ(r.U32At(4), 0xFFFFFFFEu);
  EXPECT_TRUE(r.Bit(0, 2));  // 34h is 0011 0100
  r.SetBit(0, 2, false);
  EXPECT_EQ(r.U8(0), 0x30);
}

TEST(Record, TextsStayInsideTheRecord) {
  Small r;
  r.SetText(0, 3, "ABCDEFG");  // cut to the capacity; the bytes behind untouched
  r.SetU8(4, 'x');
  EXPECT_EQ(r.Text(0), "ABC");
  EXPECT_EQ(r.U8(4), 'x');
  r.SetU8(5, 200);  // a length byte that reaches past the end reads what is there
  EXPECT_EQ(r.Text(5), std::string(2, '\0'));
}

// An offset from data outside the record is refused, naming the caller's
// line, and stops the run with error 201 through the one way out; the last
// byte of the record is still inside.
TEST(Record, OffsetsOutsideTheRecordAreTheRangeCheckError) {
  Small r;
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  const std::function<void()> outside[] = {
      [&] { r.U8At(8); },
      [&] { r.U16At(7); },
      [&] { r.U32At(5); },
      [&] { r.I32At(huge - 1); },  // no wrap-around in the check
      [&] { r.BitAt(8, 0); },
      [&] { r.TextAt(huge); },
      [&] { r.BytesAt(4, 5); },
      [&] { r.SetU8At(8, 0); },
      [&] { r.SetU16At(7, 0); },
      [&] { r.SetU32At(6, 0); },
      [&] { r.SetI32At(5, 0); },
      [&] { r.SetBitAt(9, 0, true); },
      [&] { r.SetTextAt(4, 4, "x"); },
      [&] { r.SetText(4, 4, "x"); },  // a constant offset with a capacity too wide
      [&] { r.CopyBytesAt(1, r.data(), 8); },
  };
  for (std::size_t i = 0; i < std::size(outside); ++i) {
    EXPECT_THROW(outside[i](), FieldOutsideRecordError) << "case " << i;
  }
  try {
    WithOneWayOut([&] { r.SetU16At(7, 1); }, "the test stage");
    FAIL();
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kRangeCheckError);
    EXPECT_NE(error.detail().find("a field of 2 bytes at offset 7 lies outside a record of 8 bytes "
                                  "(at record_test.cpp:"),
              std::string::npos)
        << error.detail();
  }
  EXPECT_NO_THROW(r.SetU8At(7, 1));
  EXPECT_NO_THROW(r.SetTextAt(4, 3, "abc"));
  EXPECT_EQ(r.Text(4), "abc");
}

}  // namespace
}  // namespace korva
