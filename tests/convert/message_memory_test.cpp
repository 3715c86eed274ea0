// The message conversion's memory does not grow with the area: a Renegade
// base of 100,000 messages converts, into JAM and into Squish, within the
// heap a base of 100 messages needs and a batch's held writes. The heap is
// watched by counting what operator new hands out (this test program's own
// operator new).
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "convert/message_conversion.h"
#include "renegade/msgbase.h"
#include "support/board.h"

namespace {
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
}  // namespace

// malloc and free underneath new and delete, as the library's own do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  std::size_t now = live_bytes += malloc_usable_size(block);
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes -= malloc_usable_size(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}
#pragma GCC diagnostic pop

namespace korva::testing {
namespace {

namespace rh = rg::message_header;

constexpr std::size_t kLongText = 60'000;

// A Renegade base of `count` messages: short texts, every thousandth (and
// the fiftieth) one of 60,000 bytes, netmail, deleted and private ones among
// them, names of every length up to the field's.
void WriteBase(const TestBoard& board, const std::string& name, int count) {
  std::string headers, texts;
  std::string long_text;
  while (long_text.size() + 201 <= kLongText)
    long_text += static_cast<char>(200) + std::string(200, 'x');
  for (int i = 0; i < count; ++i) {
    RenegadeMessageHeader h;
    std::string who = "sender number " + std::to_string(i % 1000);
    h.SetText(rh::kSenderName.offset, rh::kSenderName.capacity(),
              who + std::string(static_cast<std::size_t>(i % 20), 'z'));
    h.SetText(rh::kSenderSecondName.offset, rh::kSenderSecondName.capacity(),
              i % 4 == 0 ? "an alias of some length" : "");
    h.SetText(rh::kReceiverName.offset, rh::kReceiverName.capacity(),
              i % 3 ? "All" : "the receiver of message " + std::to_string(i));
    h.SetText(rh::kSubject.offset, rh::kSubject.capacity(), "subject line " + std::to_string(i));
    h.SetText(rh::kOriginDate.offset, rh::kOriginDate.capacity(), "09 May 95  06:13:20");
    bool long_one = i % 1000 == 50;
    std::string text = long_one ? long_text : std::string("\x08Line one\x00", 10);
    h.SetI32(rh::kTextPosition.offset, static_cast<std::int32_t>(texts.size() + 1));
    h.SetU16(rh::kTextLength.offset, static_cast<std::uint16_t>(text.size()));
    h.SetI32(rh::kDateWritten.offset, 800'000'000 + i);
    std::uint8_t status = i % 50 == 7 ? message_status::kDeleted : 0;
    if (i % 7 == 3) status |= message_status::kNetmail | message_status::kPrivate;
    h.SetU8(rh::kMessageStatus.offset, status);
    h.SetU16(rh::kSenderAddress.offset, 2);
    h.SetU16(rh::kSenderAddress.offset + 2, static_cast<std::uint16_t>(i));  // the net
    h.SetU16(rh::kNetAttributes.offset, 0x0101);
    headers.append(reinterpret_cast<const char*>(h.data()), h.size());
    texts += text;
  }
  board.WriteFile(std::string(TestBoard::kRenegadeMessages) + name + ".HDR", headers);
  board.WriteFile(std::string(TestBoard::kRenegadeMessages) + name + ".DAT", texts);
}

// The most heap the conversion holds at once beyond what was held before it.
template <typename Convert>
std::size_t HeapWhile(Convert&& convert) {
  std::size_t before = live_bytes.load();
  peak_bytes = before;
  convert();
  return peak_bytes.load() - before;
}

TEST(MessageMemory, ALargeAreaConvertsInTheHeapOfASmallOne) {
  TestBoard board;
  WriteBase(board, "SMALL", 100);
  WriteBase(board, "LARGE", 100'000);
  struct Format {
    const char* name;
    void (*convert)(korva::Run&, std::string_view);
  };
  for (Format format :
       {Format{"JAM",
               [](korva::Run&run, std::string_view base) { ConvertAreaToJam(run, base, 1); }},
        Format{"Squish",
               [](korva::Run&run, std::string_view base) { ConvertAreaToSquish(run, base); }}}) {
    SCOPED_TRACE(format.name);
    board.run.report.Begin(format.name);
    std::size_t small = HeapWhile([&] { format.convert(board.run, "SMALL"); });
    std::size_t large = HeapWhile([&] { format.convert(board.run, "LARGE"); });
    // Both hold the 60,000-byte text at some point, and nothing else grows
    // but the writes a batch of messages holds, at most 16 KB for each of
    // the base's (up to four) files, which a large area's batches fill.
    EXPECT_GE(small, 50'000u);
    EXPECT_LE(large, small + 4096 + 4 * 16 * 1024)
        << "small area " << small << " bytes, large area " << large;
  }
  EXPECT_EQ(board.run.report.bases.back().messages, 100'000 - 2'000);  // the deleted ones left out
}

}  // namespace
}  // namespace korva::testing
