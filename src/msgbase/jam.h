// The JAM message base writer: creates a base of four files
// (P.JHR headers, P.JDT texts, P.JDX index, P.JLR last-read) and appends
// messages to it, each under the base's region lock (byte 0 of P.JHR).
//
// MessageBaseWriter (Create, Append, Close: msgbase/message_writer.h) is
// the only way in: the message conversion hands it each message as a value,
// and Append takes the format's steps in the format's own order (jam.cpp).
//
// Where this writer differs from the old one (see also msgbase/baselock.h):
//  - Without file sharing the base is written without the lock.
//  - A lock that cannot be had raises the run-time error 33 before anything
//    of the write is made. Append takes the lock once for the whole
//    message, so a refused lock leaves no part of the message on disk, and
//    another program never sees a half-written message.
//  - The whole text is written (the format's text length is 32-bit), not at
//    most 65,280 bytes.
//  - ActiveMsgs counts the messages that are not deleted, as the format
//    defines it (the old writer counted deleted ones too, and other JAM
//    software took its bases for damaged). MessageNumber is BaseMsgNum plus
//    the number of index records before the message: 1, 2, 3 ... over all
//    messages, deleted ones included.
//  - What the writer reads back of the base (the base header, the index
//    record it just wrote) comes from what its files remember of their own
//    writes, not from the disk. Each time it takes the lock it rereads the
//    base header: when that is not as it left it, another program has
//    changed the base, and the files forget what they remember.
//  - Create makes a new, private base (msgbase/basewriter.h); the run's
//    commit puts it in place of the old one under that one's lock.
//  - A message that would take P.JHR or P.JDT past 4 GiB, where the 32-bit
//    offsets (HdrOffset, TxtOffset) would wrap, raises the run-time error
//    101 before anything of it is written.
//
// Failed file operations raise the run-time error with their DOS error number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/baselock.h"
#include "msgbase/basewriter.h"
#include "msgbase/message_writer.h"
#include "platform/host/file.h"
#include "platform/host/host.h"
#include "records/endian.h"
#include "records/record.h"

namespace korva {

// The signature of the base header and of every message header.
inline constexpr std::array<std::uint8_t, 4> kJamSignature = {'J', 'A', 'M', 0};

// The base header, the first 1024 bytes of P.JHR.
struct JamBaseHeader {
  std::array<std::uint8_t, 4> signature;  // "JAM" and a 0 byte
  ulittle32_t dateCreated;                // UnixTime
  ulittle32_t modCounter;
  ulittle32_t activeMsgs;  // the messages not deleted
  ulittle32_t passwordCrc;
  ulittle32_t baseMsgNum;
  std::array<std::uint8_t, 1000> reserved;

  void Clear() { *this = JamBaseHeader{}; }
};
static_assert(offsetof(JamBaseHeader, signature) == 0);
static_assert(offsetof(JamBaseHeader, dateCreated) == 4);
static_assert(offsetof(JamBaseHeader, modCounter) == 8);
static_assert(offsetof(JamBaseHeader, activeMsgs) == 12);
static_assert(offsetof(JamBaseHeader, passwordCrc) == 16);
static_assert(offsetof(JamBaseHeader, baseMsgNum) == 20);
static_assert(offsetof(JamBaseHeader, reserved) == 24);
static_assert(sizeof(JamBaseHeader) == 1024);

// The fixed part of a message header, 76 bytes in P.JHR.
struct JamMessageHeader {
  std::array<std::uint8_t, 4> signature;  // "JAM" and a 0 byte
  ulittle16_t revision;                   // 1
  ulittle16_t reservedWord;
  ulittle32_t subfieldLen;  // 8 + data length of each subfield
  ulittle32_t timesRead;
  ulittle32_t msgIdCrc;
  ulittle32_t replyCrc;
  ulittle32_t replyTo;
  ulittle32_t reply1st;
  ulittle32_t replyNext;
  little32_t dateWritten;  // UnixTime, the message's
  little32_t dateReceived;
  little32_t dateProcessed;
  ulittle32_t messageNumber;
  ulittle32_t attribute;  // JamAttributeBits of the message's
  ulittle32_t attribute2;
  ulittle32_t txtOffset;
  ulittle32_t txtLen;
  ulittle32_t passwordCrc;  // all bits: no password
  ulittle32_t cost;

  void Clear() { *this = JamMessageHeader{}; }
};
static_assert(offsetof(JamMessageHeader, signature) == 0);
static_assert(offsetof(JamMessageHeader, revision) == 4);
static_assert(offsetof(JamMessageHeader, reservedWord) == 6);
static_assert(offsetof(JamMessageHeader, subfieldLen) == 8);
static_assert(offsetof(JamMessageHeader, timesRead) == 12);
static_assert(offsetof(JamMessageHeader, msgIdCrc) == 16);
static_assert(offsetof(JamMessageHeader, replyCrc) == 20);
static_assert(offsetof(JamMessageHeader, replyTo) == 24);
static_assert(offsetof(JamMessageHeader, reply1st) == 28);
static_assert(offsetof(JamMessageHeader, replyNext) == 32);
static_assert(offsetof(JamMessageHeader, dateWritten) == 36);
static_assert(offsetof(JamMessageHeader, dateReceived) == 40);
static_assert(offsetof(JamMessageHeader, dateProcessed) == 44);
static_assert(offsetof(JamMessageHeader, messageNumber) == 48);
static_assert(offsetof(JamMessageHeader, attribute) == 52);
static_assert(offsetof(JamMessageHeader, attribute2) == 56);
static_assert(offsetof(JamMessageHeader, txtOffset) == 60);
static_assert(offsetof(JamMessageHeader, txtLen) == 64);
static_assert(offsetof(JamMessageHeader, passwordCrc) == 68);
static_assert(offsetof(JamMessageHeader, cost) == 72);
static_assert(sizeof(JamMessageHeader) == 76);

// A subfield's 8-byte header; DatLen bytes of data follow it.
struct JamSubfieldHeader {
  ulittle16_t loId;  // the subfield kind
  ulittle16_t hiId;  // 0
  ulittle32_t datLen;
};
static_assert(offsetof(JamSubfieldHeader, loId) == 0);
static_assert(offsetof(JamSubfieldHeader, hiId) == 2);
static_assert(offsetof(JamSubfieldHeader, datLen) == 4);
static_assert(sizeof(JamSubfieldHeader) == 8);

// An index record of P.JDX; record n belongs to message BaseMsgNum + n.
struct JamIndexRecord {
  ulittle32_t userCrc;    // NameCrc32 of the lower-cased receiver name
  ulittle32_t hdrOffset;  // the fixed header's offset in P.JHR
};
static_assert(offsetof(JamIndexRecord, userCrc) == 0);
static_assert(offsetof(JamIndexRecord, hdrOffset) == 4);
static_assert(sizeof(JamIndexRecord) == 8);

// JAM attribute bits (the published values), for a message header's attribute.
namespace jam_attribute {
inline constexpr std::uint32_t kLocal = 0x00000001;
inline constexpr std::uint32_t kInTransit = 0x00000002;
inline constexpr std::uint32_t kPrivate = 0x00000004;
inline constexpr std::uint32_t kRead = 0x00000008;
inline constexpr std::uint32_t kSent = 0x00000010;
inline constexpr std::uint32_t kKillSent = 0x00000020;
inline constexpr std::uint32_t kArchiveSent = 0x00000040;
inline constexpr std::uint32_t kHold = 0x00000080;
inline constexpr std::uint32_t kCrash = 0x00000100;
inline constexpr std::uint32_t kImmediate = 0x00000200;
inline constexpr std::uint32_t kDirect = 0x00000400;
inline constexpr std::uint32_t kGate = 0x00000800;
inline constexpr std::uint32_t kFileRequest = 0x00001000;
inline constexpr std::uint32_t kFileAttach = 0x00002000;
inline constexpr std::uint32_t kTruncFile = 0x00004000;
inline constexpr std::uint32_t kKillFile = 0x00008000;
inline constexpr std::uint32_t kReceiptReq = 0x00010000;
inline constexpr std::uint32_t kConfirmReq = 0x00020000;
inline constexpr std::uint32_t kOrphan = 0x00040000;
inline constexpr std::uint32_t kEncrypt = 0x00080000;
inline constexpr std::uint32_t kCompress = 0x00100000;
inline constexpr std::uint32_t kEscaped = 0x00200000;
inline constexpr std::uint32_t kForcePickup = 0x00400000;
inline constexpr std::uint32_t kTypeLocal = 0x00800000;
inline constexpr std::uint32_t kTypeEcho = 0x01000000;
inline constexpr std::uint32_t kTypeNet = 0x02000000;
inline constexpr std::uint32_t kNoDisplay = 0x20000000;
inline constexpr std::uint32_t kLocked = 0x40000000;
inline constexpr std::uint32_t kDeleted = 0x80000000;
}  // namespace jam_attribute

// The fifteen slots of JamSubfieldTexts, in the order they are written.
enum class JamSlot : std::size_t {
  kOAddress = 0,       // kind 0: netmail only, the sender's address text
  kDAddress,           // kind 1: netmail only, the receiver's address text
  kSenderName,         // kind 2
  kReceiverName,       // kind 3 (also hashed into the index's UserCRC)
  kMsgId,              // kind 4
  kReplyId,            // kind 5
  kSubject,            // kind 6
  kEnclosedFile,       // kind 9
  kEnclosedFileAlias,  // kind 10
  kEnclosedFreq,       // kind 11
  kEnclosedFileWild,   // kind 12
  kEnclosedIndirect,   // kind 13
  kFtsKludge,          // kind 2000: the converter puts the sender's second name here
  kFlags,              // kind 2003
  kTzUtcInfo,          // kind 2004
};
inline constexpr std::size_t kJamSlotCount = 15;
// The subfield kind (LoID) of each slot.
inline constexpr std::array<std::uint16_t, kJamSlotCount> kJamSubfieldKinds = {
    0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 2000, 2003, 2004};

// JamSubfieldTexts: fifteen counted strings (up to 255 characters each; a
// longer text is written cut to 255). Every non-empty slot is written as one
// subfield, in slot order.
struct JamSubfieldTexts {
  std::array<CountedString, kJamSlotCount> slots;

  CountedString& operator[](JamSlot slot) { return slots[static_cast<std::size_t>(slot)]; }
  const CountedString& operator[](JamSlot slot) const {
    return slots[static_cast<std::size_t>(slot)];
  }
  void Clear() {
    for (auto& slot : slots) slot.clear();
  }
};

// CRC-32 (reflected polynomial EDB88320), started with all bits set and not
// inverted at the end: "" gives FFFFFFFF, "abc" gives CADBBE3D.
std::uint32_t NameCrc32(std::string_view text);

// The JAM attribute bits of a message's attributes (message_attribute::).
std::uint32_t JamAttributeBits(std::uint32_t attributes);

class JamBase : public BaseWriter {
 public:
  explicit JamBase(Host& host) : BaseWriter(host, kParts) {}

  // MessageBaseWriter: Append writes the message (no password) with its
  // index record, under the base's lock.
  void Append(const OutgoingMessage& message) override;
  std::string_view format_name() const override { return "JAM"; }
  bool keeps_deleted() const override { return true; }

 private:
  static constexpr Part kParts[] = {
      {".JHR", 1}, {".JDT", 1}, {".JDX", sizeof(JamIndexRecord)}, {".JLR", 16}};
  static constexpr std::size_t kIndexPart = 2;

  std::span<const std::uint8_t> NewBaseHeader() override;
  void Restart() override { current_index_ = 0; }
  // Whether another program wrote to the base while this one did not hold
  // the lock; if so the files forget what they remember of themselves.
  void RecheckBase() override;

  // The format's steps, as Append takes them (jam.cpp), over the state below.
  struct Steps;

  File& header_file_ = file(0);          // P.JHR, bytes
  File& text_file_ = file(1);            // P.JDT, bytes
  File& index_file_ = file(kIndexPart);  // P.JDX, 8-byte records; P.JLR (16) is only created
  // The buffers of one message (header, slots) and the ones the writer
  // keeps (base header, index record).
  JamMessageHeader header_{};
  JamSubfieldTexts subfields_;
  JamBaseHeader base_header_{};
  JamIndexRecord index_{};
  std::int32_t current_index_ = 0;
  // One subfield's bytes: a subfield header and up to a slot's 255 characters.
  std::array<std::uint8_t, sizeof(JamSubfieldHeader) + kMaxText> subfield_bytes_{};
};

}  // namespace korva
