// The Squish message base writer: creates a base of three files
// (P.SQD base header and frames, P.SQI index, P.SQL last-read) and appends
// messages to it as a doubly linked chain of frames, each write under the
// base's region lock (byte 0 of P.SQD).
//
// MessageBaseWriter (Create, Append, Close: msgbase/message_writer.h) is
// the only way in: the message conversion hands it each message as a value,
// and Append takes the format's steps in the format's own order (squish.cpp).
// The text is written with exactly the length given (any 32-bit length).
//
// Where this writer differs from the old one (see msgbase/baselock.h):
// without file sharing the base is written without the lock; a lock that
// cannot be had raises the run-time error 33 before anything of the write is
// made (a message takes the lock once, whole).
// What it reads back of the base (the base header, the index records and
// frame headers it wrote) comes from what its files remember of their own
// writes; each time it takes the lock it rereads the base header and the
// last frame's header, and when either is not as it left it (another
// program has changed the base) the files forget what they remember.
// Create makes a new, private base (msgbase/basewriter.h); the run's commit
// puts it in place of the old one under that one's lock. A message whose
// frame would end past 4 GiB, where the 32-bit frame offsets would wrap,
// raises the run-time error 101 before anything of it is written.
//
// Failed file operations raise the run-time error with their DOS error number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/baselock.h"
#include "msgbase/basewriter.h"
#include "msgbase/calendar.h"
#include "msgbase/message_writer.h"
#include "platform/host/file.h"
#include "platform/host/host.h"
#include "records/endian.h"

namespace korva {

// The base header, the first 256 bytes of P.SQD.
struct SquishBaseHeader {
  ulittle16_t len;  // 256
  ulittle16_t rsvd1;
  ulittle32_t num_msg;
  ulittle32_t high_msg;
  ulittle32_t skip_msg;
  ulittle32_t high_water;
  ulittle32_t uid;  // the UMSGID of the next message
  std::array<std::uint8_t, 80> base;
  ulittle32_t begin_frame;
  ulittle32_t last_frame;
  ulittle32_t free_frame;
  ulittle32_t last_free_frame;
  ulittle32_t end_frame;
  ulittle32_t max_msg;
  ulittle16_t keep_days;
  ulittle16_t sz_sqhdr;  // 28
  std::array<std::uint8_t, 124> rsvd2;

  void Clear() { *this = SquishBaseHeader{}; }
};
static_assert(offsetof(SquishBaseHeader, len) == 0);
static_assert(offsetof(SquishBaseHeader, rsvd1) == 2);
static_assert(offsetof(SquishBaseHeader, num_msg) == 4);
static_assert(offsetof(SquishBaseHeader, high_msg) == 8);
static_assert(offsetof(SquishBaseHeader, skip_msg) == 12);
static_assert(offsetof(SquishBaseHeader, high_water) == 16);
static_assert(offsetof(SquishBaseHeader, uid) == 20);
static_assert(offsetof(SquishBaseHeader, base) == 24);
static_assert(offsetof(SquishBaseHeader, begin_frame) == 104);
static_assert(offsetof(SquishBaseHeader, last_frame) == 108);
static_assert(offsetof(SquishBaseHeader, free_frame) == 112);
static_assert(offsetof(SquishBaseHeader, last_free_frame) == 116);
static_assert(offsetof(SquishBaseHeader, end_frame) == 120);
static_assert(offsetof(SquishBaseHeader, max_msg) == 124);
static_assert(offsetof(SquishBaseHeader, keep_days) == 128);
static_assert(offsetof(SquishBaseHeader, sz_sqhdr) == 130);
static_assert(offsetof(SquishBaseHeader, rsvd2) == 132);
static_assert(sizeof(SquishBaseHeader) == 256);

inline constexpr std::uint32_t kSquishFrameId = 0xAFAE4453u;

// The 28-byte header of a frame.
struct SquishFrameHeader {
  ulittle32_t id;  // kSquishFrameId
  ulittle32_t next_frame;
  ulittle32_t prev_frame;
  ulittle32_t frame_length;
  ulittle32_t msg_length;
  ulittle32_t clen;
  ulittle16_t frame_type;
  ulittle16_t rsvd;

  void Clear() { *this = SquishFrameHeader{}; }
};
static_assert(offsetof(SquishFrameHeader, id) == 0);
static_assert(offsetof(SquishFrameHeader, next_frame) == 4);
static_assert(offsetof(SquishFrameHeader, prev_frame) == 8);
static_assert(offsetof(SquishFrameHeader, frame_length) == 12);
static_assert(offsetof(SquishFrameHeader, msg_length) == 16);
static_assert(offsetof(SquishFrameHeader, clen) == 20);
static_assert(offsetof(SquishFrameHeader, frame_type) == 24);
static_assert(offsetof(SquishFrameHeader, rsvd) == 26);
static_assert(sizeof(SquishFrameHeader) == 28);

// A FidoNet address in a Squish header: zone, net, node, point.
struct SquishAddress {
  ulittle16_t zone;
  ulittle16_t net;
  ulittle16_t node;
  ulittle16_t point;
};
static_assert(sizeof(SquishAddress) == 8);

// The Squish message header (XMSG), 238 bytes.
struct SquishMessageHeader {
  ulittle32_t attr;
  std::array<std::uint8_t, 36> from;  // characters, 0-padded, no terminator when full
  std::array<std::uint8_t, 36> to;
  std::array<std::uint8_t, 72> subj;
  SquishAddress orig;
  SquishAddress dest;
  ulittle32_t date_written;  // UnixToSquishStamp
  ulittle32_t date_arrived;
  little16_t utc_ofs;
  ulittle32_t replyto;
  std::array<ulittle32_t, 9> replies;
  ulittle32_t umsgid;                      // the message's UMSGID
  std::array<std::uint8_t, 20> ftsc_date;  // at most 19 characters, 0-padded

  void Clear() { *this = SquishMessageHeader{}; }
};
static_assert(offsetof(SquishMessageHeader, attr) == 0);
static_assert(offsetof(SquishMessageHeader, from) == 4);
static_assert(offsetof(SquishMessageHeader, to) == 40);
static_assert(offsetof(SquishMessageHeader, subj) == 76);
static_assert(offsetof(SquishMessageHeader, orig) == 148);
static_assert(offsetof(SquishMessageHeader, dest) == 156);
static_assert(offsetof(SquishMessageHeader, date_written) == 164);
static_assert(offsetof(SquishMessageHeader, date_arrived) == 168);
static_assert(offsetof(SquishMessageHeader, utc_ofs) == 172);
static_assert(offsetof(SquishMessageHeader, replyto) == 174);
static_assert(offsetof(SquishMessageHeader, replies) == 178);
static_assert(offsetof(SquishMessageHeader, umsgid) == 214);
static_assert(offsetof(SquishMessageHeader, ftsc_date) == 218);
static_assert(sizeof(SquishMessageHeader) == 238);

// An index record of P.SQI; record n belongs to the (n + 1)-th message.
struct SquishIndexRecord {
  ulittle32_t ofs;  // the frame's offset in P.SQD
  ulittle32_t umsgid;
  ulittle32_t hash;  // SquishHash of the receiver name
};
static_assert(offsetof(SquishIndexRecord, ofs) == 0);
static_assert(offsetof(SquishIndexRecord, umsgid) == 4);
static_assert(offsetof(SquishIndexRecord, hash) == 8);
static_assert(sizeof(SquishIndexRecord) == 12);

// Squish attribute bits (the published values), for a message header's attr.
namespace squish_attribute {
inline constexpr std::uint32_t kPrivate = 0x0001;
inline constexpr std::uint32_t kCrash = 0x0002;
inline constexpr std::uint32_t kRead = 0x0004;
inline constexpr std::uint32_t kSent = 0x0008;
inline constexpr std::uint32_t kFile = 0x0010;
inline constexpr std::uint32_t kForward = 0x0020;  // in transit
inline constexpr std::uint32_t kOrphan = 0x0040;
inline constexpr std::uint32_t kKill = 0x0080;
inline constexpr std::uint32_t kLocal = 0x0100;
inline constexpr std::uint32_t kHold = 0x0200;
inline constexpr std::uint32_t kFileRequest = 0x0800;
inline constexpr std::uint32_t kReceiptRequest = 0x1000;
inline constexpr std::uint32_t kReceipt = 0x2000;
inline constexpr std::uint32_t kAuditRequest = 0x4000;
inline constexpr std::uint32_t kUpdateRequest = 0x8000;
}  // namespace squish_attribute

// The Squish name hash (letters lower-cased): "abc" 6783, "abcdefghij" 1ABEFEFA.
std::uint32_t SquishHash(std::string_view text);

// The DOS date stamp of a time: date half ((year - 1980) x 512 + month x 32 +
// day) in the low 16 bits, time half (hour x 2048 + minute x 32 + second / 2)
// in the high 16 bits; 16-bit arithmetic, not masked.
std::uint32_t UnixToSquishStamp(UnixTime time);

// The Squish attr bits of a message's attributes (message_attribute::);
// Squish has no bits for netmail, deleted messages or the area's type.
std::uint32_t SquishAttributeBits(std::uint32_t attributes);

class SquishBase : public BaseWriter {
 public:
  explicit SquishBase(Host& host) : BaseWriter(host, kParts) {}

  // MessageBaseWriter: Append writes the message as a new frame at the end
  // of the chain, with its index record, under the base's lock; a deleted
  // message is left out.
  void Append(const OutgoingMessage& message) override;
  std::string_view format_name() const override { return "Squish"; }
  bool keeps_deleted() const override { return false; }

 private:
  static constexpr Part kParts[] = {{".SQD", 1}, {".SQI", sizeof(SquishIndexRecord)}, {".SQL", 4}};
  static constexpr std::size_t kIndexPart = 1;

  std::span<const std::uint8_t> NewBaseHeader() override;
  void Restart() override {
    current_index_ = 0;
    frame_position_ = 0;
  }
  // Whether another program wrote to the base while this one did not hold
  // the lock; if so the files forget what they remember of themselves.
  void RecheckBase() override;
  // A batched base's last frame, written pointing forward, ends the chain.
  void FinishBatchedBase() override;

  // The format's steps, as Append takes them (squish.cpp), over the state
  // below.
  struct Steps;

  File& data_file_ = file(0);            // P.SQD, bytes
  File& index_file_ = file(kIndexPart);  // P.SQI, 12-byte records; P.SQL (4) is only created
  // The message header Append fills, and the writer's own buffers.
  SquishMessageHeader header_{};
  SquishBaseHeader base_header_{};
  SquishFrameHeader frame_{};
  SquishIndexRecord index_{};
  std::int32_t current_index_ = 0;
  std::uint32_t frame_position_ = 0;
  std::uint16_t frame_header_size_ = sizeof(SquishFrameHeader);  // min(sz_sqhdr, 28)
};

}  // namespace korva
