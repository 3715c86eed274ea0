// The one interface of the message base writers: a base is created (or
// opened), messages are appended to it one at a time, each handed over as a
// value, and the base is closed. JamBase and SquishBase implement it; the
// message conversion fills one OutgoingMessage a message and hands it to
// whichever writer the area's format chose.
//
//   writer.Create(p);             // P: message directory + baseFileName
//   for each message:
//     (skip a deleted one when !writer.keeps_deleted())
//     writer.Append(message);     // names, date, addresses, attributes, text
//   writer.Close();
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/calendar.h"

namespace korva {

// A FidoNet address: zone, net, node, point.
struct FidoAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FidoAddress&) const = default;
};

// "2:100/5.0": zone, net, node and point, the point always written.
std::string AddressText(const FidoAddress& address);
// The same text into `out` (23 characters at the most); returns its length.
std::size_t FormatAddress(const FidoAddress& address, std::span<char, 24> out);

// The attributes of a message in no format's own bits; each writer maps
// them onto its format's (a table in jam.cpp and in squish.cpp). The FidoNet
// attributes keep the values of the FidoNet attribute word.
namespace message_attribute {
inline constexpr std::uint32_t kPrivate = 0x0001;
inline constexpr std::uint32_t kCrash = 0x0002;
inline constexpr std::uint32_t kSent = 0x0008;
inline constexpr std::uint32_t kFileAttached = 0x0010;
inline constexpr std::uint32_t kInTransit = 0x0020;
inline constexpr std::uint32_t kOrphan = 0x0040;
inline constexpr std::uint32_t kKillSent = 0x0080;
inline constexpr std::uint32_t kLocal = 0x0100;
inline constexpr std::uint32_t kHold = 0x0200;
inline constexpr std::uint32_t kFileRequest = 0x0800;
// Not of the attribute word:
inline constexpr std::uint32_t kNetmail = 0x0001'0000;  // orig and dest are its addresses
inline constexpr std::uint32_t kDeleted = 0x0002'0000;
inline constexpr std::uint32_t kLocalArea = 0x0004'0000;  // the base is a local area's
inline constexpr std::uint32_t kEchoArea = 0x0008'0000;   // the base is an echomail area's
}  // namespace message_attribute

// A row of a writer's attribute table: the format's bit for an attribute.
struct AttributeBit {
  std::uint32_t attribute;  // message_attribute::
  std::uint32_t format_bit;
};
// The format bits of the rows whose attribute is among `attributes`.
std::uint32_t MapAttributeBits(std::span<const AttributeBit> table, std::uint32_t attributes);

// One message as a writer takes it. The texts are views: they must stay
// valid until Append returns. A text longer than its format's field is cut
// to the field.
struct OutgoingMessage {
  std::string_view from;
  std::string_view from_alias;  // a second name of the sender (JAM keeps it as FTSKLUDGE)
  std::string_view to;
  std::string_view subject;
  std::string_view fidonet_date;  // the FidoNet date text (Squish keeps it in ftsc_date)
  UnixTime written = 0;
  FidoAddress orig, dest;        // written only with message_attribute::kNetmail
  std::uint32_t attributes = 0;  // message_attribute::
  std::span<const std::uint8_t> text;
};

class MessageBaseWriter {
 public:
  virtual ~MessageBaseWriter() = default;

  // Opens base P, keeping what it holds; files that are missing are created.
  virtual void Open(std::string_view base_path) = 0;
  // A new, empty base at P. An existing base there is replaced only under
  // its lock (taken with the usual retries: the run-time error 33 when
  // another program keeps it), which is held until the new base is in place.
  virtual void Create(std::string_view base_path) = 0;
  // Appends one message, the whole of it under the base's lock. A message
  // that would take an offset of the base past what its 32-bit fields can
  // hold stops with the run-time error 101 before any of it is written.
  virtual void Append(const OutgoingMessage& message) = 0;
  virtual void Close() = 0;

  // "JAM", "Squish".
  virtual std::string_view format_name() const = 0;
  // Whether the format keeps deleted messages. Squish bases leave them out:
  // a deleted message appended to one is not written.
  virtual bool keeps_deleted() const = 0;
};

}  // namespace korva
