// A Renegade message base with arbitrary headers and an arbitrary text file:
// the stored-line conversion, the reader, and the conversion of the whole
// base into a JAM or Squish base.
//
// Input: a selector byte (bit 0-1: 0 reader only, 1 JAM, 2 Squish, 3 both;
// bit 2: text positions and lengths folded into the text file, so that most
// headers point at real text; bit 3: text lengths kept whole, else cut to
// their low 12 bits, which keeps most inputs quick; bits 4-5: the reader's
// buffer capacity; bits 6-7: the area kind for JAM), a
// 16-bit header file length (bytes, not necessarily whole records), the
// header file, then the text file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/message_conversion.h"
#include "fuzz_support.h"
#include "msgbase/jam.h"
#include "renegade/msgbase.h"

namespace {

using korva::fuzz::Check;

// The stored lines of a block, each rewritten as its characters and a
// carriage return; a line whose length runs past the block keeps the
// characters inside it, and its carriage return takes the block's last byte.
std::string ReferenceLines(const std::string& block) {
  std::string out;
  std::size_t i = 0;
  while (i < block.size()) {
    std::size_t length = static_cast<std::uint8_t>(block[i]);
    std::size_t inside = std::min(length, block.size() - i - 1);
    out += block.substr(i + 1, inside);
    out += '\r';
    i += 1 + inside;
  }
  return out;
}

// The converted text the reader must deliver for a header: the stored text
// when all of it lies inside the text file, else as many zero bytes.
std::string ExpectedText(const korva::RenegadeMessageHeader& header, const std::string& text_file,
                         std::size_t capacity) {
  std::size_t n = std::min<std::size_t>(header.textLength(), capacity);
  std::int64_t first = static_cast<std::int64_t>(header.textPosition()) - 1;
  bool inside =
      first >= 0 && first + header.textLength() <= static_cast<std::int64_t>(text_file.size());
  std::string block =
      inside ? text_file.substr(static_cast<std::size_t>(first), n) : std::string(n, '\0');
  return ReferenceLines(block);
}

korva::fuzz::ScratchBoard& Board() {
  static korva::fuzz::ScratchBoard board;
  return board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  fuzz::Input input(data, size);
  const std::uint8_t selector = input.Byte();
  const std::size_t header_bytes = input.Word();
  std::string headers = input.Take(header_bytes);
  const std::string text_file = input.Rest();

  // The line conversion on its own, over the whole text file as one block.
  {
    std::vector<std::uint8_t> block(text_file.begin(), text_file.end());
    ConvertStoredLines(block.data(), block.size());
    Check(std::string(block.begin(), block.end()) == ReferenceLines(text_file),
          "stored lines converted as the reference does");
  }

  for (std::size_t at = 0; at + RenegadeMessageHeader::kSize <= headers.size();
       at += RenegadeMessageHeader::kSize) {
    RenegadeMessageHeader h;
    h.CopyBytes(0, reinterpret_cast<const std::uint8_t*>(headers.data() + at), h.size());
    if ((selector & 8) == 0)
      h.SetU16(rg::message_header::kTextLength.offset,
               h.U16(rg::message_header::kTextLength.offset) & 0x0FFF);
    if ((selector & 4) != 0) {
      // The text position and length folded into the text file.
      const std::int64_t span = static_cast<std::int64_t>(text_file.size()) + 2;
      h.SetI32(
          rg::message_header::kTextPosition.offset,
          static_cast<std::int32_t>(1 + (h.U32(rg::message_header::kTextPosition.offset) % span)));
      h.SetU16(rg::message_header::kTextLength.offset,
               static_cast<std::uint16_t>(h.U16(rg::message_header::kTextLength.offset) % span));
    }
    headers.replace(at, h.size(), reinterpret_cast<const char*>(h.data()), h.size());
  }

  fuzz::ScratchBoard& board = Board();
  fuzz::WriteHostFile(board.Host("RG/MSGS/FUZZ.HDR"), headers);
  fuzz::WriteHostFile(board.Host("RG/MSGS/FUZZ.DAT"), text_file);

  // The reader: whole header records only, texts never read from outside
  // the text file, never more than the buffer holds.
  const std::string base_name = std::string(fuzz::ScratchBoard::kRenegadeMessages) + "FUZZ";
  RenegadeMessageBase base;
  base.Open(board.run.host, base_name);
  const std::int64_t count = base.MessageCount();
  Check(count == static_cast<std::int64_t>(headers.size() / RenegadeMessageHeader::kSize),
        "the message count is the number of whole header records");
  std::string all_texts;  // the converted texts, whole, in order
  std::size_t sent = 0;   // messages that are not deleted
  for (std::int64_t i = 0; i < count; ++i) {
    const RenegadeMessageHeader& header = base.ReadMessageHeader(i);
    const std::size_t length = header.textLength();
    std::size_t capacity = length;
    switch ((selector >> 4) & 3) {
      case 1:
        capacity = std::min<std::size_t>(length, 65280);
        break;
      case 2:
        capacity = length / 2;
        break;
      case 3:
        capacity = length > 0 ? length - 1 : 0;
        break;
      default:
        break;
    }
    constexpr std::size_t kGuard = 16;
    std::vector<std::uint8_t> buffer(capacity + kGuard, 0xA5);
    std::size_t delivered = base.ReadMessageText(header, buffer.data(), capacity);
    Check(delivered == std::min(length, capacity), "the text is as long as asked for");
    for (std::size_t k = capacity; k < buffer.size(); ++k) {
      Check(buffer[k] == 0xA5, "nothing is written behind the buffer");
    }
    Check(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(delivered)) ==
              ExpectedText(header, text_file, capacity),
          "the text is the stored text converted, or empty lines");
    all_texts += ExpectedText(header, text_file, length);
    if (!header.Has(message_status::kDeleted)) ++sent;
  }
  base.Close();

  if ((selector & 1) != 0) {
    ConvertAreaToJam(board.run, "FUZZ", selector >> 6);
    std::string jdx = fuzz::ReadHostFile(board.Host("TG/MSGS/FUZZ.JDX"));
    std::string jdt = fuzz::ReadHostFile(board.Host("TG/MSGS/FUZZ.JDT"));
    Check(jdx.size() == static_cast<std::size_t>(count) * sizeof(JamIndexRecord),
          "every message has its JAM index record");
    Check(jdt == all_texts, "the JAM texts are the converted texts, whole, in order");
  }
  if ((selector & 2) != 0) {
    ConvertAreaToSquish(board.run, "FUZZ");
    std::string sqi = fuzz::ReadHostFile(board.Host("TG/MSGS/FUZZ.SQI"));
    Check(sqi.size() == sent * 12, "every message that is not deleted has its Squish index record");
  }
  board.run.report.stages.clear();
  board.run.report.bases.clear();
  return 0;
}
