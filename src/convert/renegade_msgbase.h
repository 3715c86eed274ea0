// The Renegade message base: a header file (the base name and ".HDR") of
// 326-byte records, one per message, and a text file (".DAT") holding the
// texts one after another. A text is stored as lines, each a length byte L
// followed by L characters, with no separator and no terminator.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "msgbase/message_writer.h"  // FidoAddress
#include "platform/file.h"
#include "platform/record.h"

namespace korva {

// messageStatus bits.
namespace message_status {
inline constexpr std::uint8_t kDeleted = 0x01;
inline constexpr std::uint8_t kSent = 0x02;
inline constexpr std::uint8_t kNetmail = 0x20;  // the addresses and netAttributes are valid
inline constexpr std::uint8_t kPrivate = 0x40;
}  // namespace message_status

// The text fields are views of the record's own bytes, valid while the
// record is (the reader's header buffer until the next ReadMessageHeader).
class RenegadeMessageHeader : public Record<326> {
 public:
  std::string_view senderName() const { return Field(3, 36); }
  std::string_view senderSecondName() const { return Field(40, 36); }
  FidoAddress senderAddress() const { return Address(114); }
  std::string_view receiverName() const { return Field(125, 36); }
  FidoAddress receiverAddress() const { return Address(236); }
  // The position of the text's first byte in the text file, counted from 1.
  std::int32_t textPosition() const { return I32(244); }
  std::uint16_t textLength() const { return U16(248); }
  std::int32_t dateWritten() const { return I32(252); }
  std::uint8_t messageStatus() const { return U8(257); }
  std::string_view subject() const { return Field(260, 40); }
  std::string_view originDate() const { return Field(301, 19); }
  // The FidoNet message attribute word (valid for netmail only).
  std::uint16_t netAttributes() const { return U16(322); }

  bool Has(std::uint8_t status_bit) const { return (messageStatus() & status_bit) != 0; }

 private:
  // The counted string at offset, at most `capacity` characters and never
  // past the end of the record (Text(offset) cut to the capacity).
  std::string_view Field(FieldAt<1> at, std::size_t capacity) const {
    std::size_t length = std::min<std::size_t>({U8(at), kSize - at.offset - 1, capacity});
    return {reinterpret_cast<const char*>(data() + at.offset + 1), length};
  }
  // Four 16-bit words: zone, net, node, point.
  FidoAddress Address(FieldAt<8> at) const {
    std::array<ulittle16_t, 4> words;
    std::memcpy(words.data(), data() + at.offset, sizeof words);
    return {words[0], words[1], words[2], words[3]};
  }
};

// Rewrites stored lines in place into lines each ended by a carriage return
// (L characters and a 13 in place of the length byte and L characters: the
// length is unchanged). A line whose length byte reaches past the end of the
// block keeps the characters inside the block and ends with a carriage
// return in the block's last byte; nothing outside the block is touched.
void ConvertStoredLines(std::uint8_t* block, std::size_t length);

// One open Renegade message base, read only.
class RenegadeMessageBase {
 public:
  // True when both the header file and the text file of the base exist
  // (`base` is the message directory and the base name, without extension).
  static bool Exists(const Host& host, std::string_view base);

  void Open(const Host& host, std::string_view base);
  void Close();

  // The number of whole header records.
  std::int64_t MessageCount() const { return message_count_; }
  // Reads header record i.
  const RenegadeMessageHeader& ReadMessageHeader(std::int64_t i);
  // Fills buffer[0, capacity) with the converted text of the header: its
  // first min(textLength, capacity) bytes when the whole stored text lies
  // inside the text file, else zero bytes (which convert to empty lines).
  // Returns the number of bytes delivered.
  std::size_t ReadMessageText(const RenegadeMessageHeader& header, std::uint8_t* buffer,
                              std::size_t capacity);
  // True when the whole stored text of the header lies inside the text file.
  bool TextInside(const RenegadeMessageHeader& header) const;
  // The header file, a file of header records (a partial one at its end is
  // not a message).
  const File& header_file() const { return header_file_; }

 private:
  File header_file_;
  File text_file_;
  std::int64_t message_count_ = 0;
  std::int64_t text_size_ = 0;
  RenegadeMessageHeader header_;
};

}  // namespace korva
