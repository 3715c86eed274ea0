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

#include "platform/host/file.h"
#include "records/layout.h"
#include "records/record.h"

namespace korva {

// messageStatus bits.
namespace message_status {
inline constexpr std::uint8_t kDeleted = 0x01;
inline constexpr std::uint8_t kSent = 0x02;
inline constexpr std::uint8_t kNetmail = 0x20;  // the addresses and netAttributes are valid
inline constexpr std::uint8_t kPrivate = 0x40;
}  // namespace message_status

namespace rg::message_header {
inline constexpr std::size_t kRecordSize = 326;

inline constexpr Field kSenderName = TextField(3, 36);
inline constexpr Field kSenderSecondName = TextField(40, 36);  // the sender's real name
inline constexpr Field kSenderAddress = BytesField(114, 8);    // zone, net, node, point
inline constexpr Field kReceiverName = TextField(125, 36);
inline constexpr Field kReceiverAddress = BytesField(236, 8);  // zone, net, node, point
// The position of the text's first byte in the text file, counted from 1.
inline constexpr Field kTextPosition = LongField(244);
inline constexpr Field kTextLength = WordField(248);     // bytes of the stored text
inline constexpr Field kDateWritten = LongField(252);    // UnixTime
inline constexpr Field kMessageStatus = ByteField(257);  // the message_status bits
inline constexpr Field kSubject = TextField(260, 40);
inline constexpr Field kOriginDate = TextField(301, 19);  // the date text of a network message
// The FidoNet message attribute word (valid for netmail only).
inline constexpr Field kNetAttributes = WordField(322);

static_assert(FieldsLaidOut({kSenderName, kSenderSecondName, kSenderAddress, kReceiverName,
                             kReceiverAddress, kTextPosition, kTextLength, kDateWritten,
                             kMessageStatus, kSubject, kOriginDate, kNetAttributes},
                            kRecordSize));
}  // namespace rg::message_header

// A network address as the header keeps it.
struct RenegadeAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const RenegadeAddress&) const = default;
};

// The text fields are views of the record's own bytes, valid while the
// record is (the reader's header buffer until the next ReadMessageHeader).
class RenegadeMessageHeader : public Record<rg::message_header::kRecordSize> {
 public:
  std::string_view senderName() const { return FieldText(rg::message_header::kSenderName); }
  std::string_view senderSecondName() const {
    return FieldText(rg::message_header::kSenderSecondName);
  }
  RenegadeAddress senderAddress() const { return Address(rg::message_header::kSenderAddress); }
  std::string_view receiverName() const { return FieldText(rg::message_header::kReceiverName); }
  RenegadeAddress receiverAddress() const { return Address(rg::message_header::kReceiverAddress); }
  std::int32_t textPosition() const { return I32(rg::message_header::kTextPosition.offset); }
  std::uint16_t textLength() const { return U16(rg::message_header::kTextLength.offset); }
  std::int32_t dateWritten() const { return I32(rg::message_header::kDateWritten.offset); }
  std::uint8_t messageStatus() const { return U8(rg::message_header::kMessageStatus.offset); }
  std::string_view subject() const { return FieldText(rg::message_header::kSubject); }
  std::string_view originDate() const { return FieldText(rg::message_header::kOriginDate); }
  std::uint16_t netAttributes() const { return U16(rg::message_header::kNetAttributes.offset); }

  bool Has(std::uint8_t status_bit) const { return (messageStatus() & status_bit) != 0; }

 private:
  // The counted string of a text field, at most its capacity and never past
  // the end of the record.
  std::string_view FieldText(Field field) const {
    std::size_t length =
        std::min<std::size_t>({U8At(field.offset), kSize - field.offset - 1, field.capacity()});
    return {reinterpret_cast<const char*>(data() + field.offset + 1), length};
  }
  // Four 16-bit words: zone, net, node, point.
  RenegadeAddress Address(Field field) const {
    std::array<ulittle16_t, 4> words;
    static_assert(sizeof words == rg::message_header::kSenderAddress.size);
    std::memcpy(words.data(), BytesAt(field.offset, sizeof words), sizeof words);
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
