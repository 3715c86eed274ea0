#include "msgbase/jam.h"

#include <cstring>

#include "msgbase/calendar.h"
#include "platform/host/text.h"

namespace korva {

namespace {

constexpr std::uint32_t kAllBits = 0xFFFFFFFFu;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint32_t NameCrc32(std::string_view text) {
  std::uint32_t crc = kAllBits;
  for (char c : text) {
    crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(c)) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

namespace {

// NameCrc32 of LowerCase(text), lower-casing as it goes.
std::uint32_t LowerCaseNameCrc32(std::string_view text) {
  std::uint32_t crc = kAllBits;
  for (char c : text) {
    crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(LowerChar(c))) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

// A slot's text as it is written: its first 255 characters.
std::string_view Capped(const CountedString& text) {
  return std::string_view(text).substr(0, kMaxText);
}

// message_attribute:: to jam_attribute::.
constexpr AttributeBit kJamAttributeBits[] = {
    {message_attribute::kNetmail, jam_attribute::kTypeNet},
    {message_attribute::kLocal, jam_attribute::kLocal},
    {message_attribute::kInTransit, jam_attribute::kInTransit},
    {message_attribute::kPrivate, jam_attribute::kPrivate},
    {message_attribute::kKillSent, jam_attribute::kKillSent},
    {message_attribute::kHold, jam_attribute::kHold},
    {message_attribute::kCrash, jam_attribute::kCrash},
    {message_attribute::kFileRequest, jam_attribute::kFileRequest},
    {message_attribute::kFileAttached, jam_attribute::kFileAttach},
    {message_attribute::kOrphan, jam_attribute::kOrphan},
    {message_attribute::kDeleted, jam_attribute::kDeleted},
    {message_attribute::kSent, jam_attribute::kSent},
    {message_attribute::kLocalArea, jam_attribute::kTypeLocal},
    {message_attribute::kEchoArea, jam_attribute::kTypeEcho},
};

void AssignAddressText(CountedString& slot, const FidoAddress& address) {
  std::array<char, 24> text;
  slot.assign(text.data(), FormatAddress(address, text));
}

}  // namespace

std::uint32_t JamAttributeBits(std::uint32_t attributes) {
  return MapAttributeBits(kJamAttributeBits, attributes);
}

// The format's steps, as Append takes them, over the writer's state.
//
// Append is the format's own calling order: clear the message header (all
// 76 bytes 0) and the 15 subfield slots; DateWritten, PasswordCRC (all bits:
// no password) and Attribute (the JAM bits of the message's attributes); the
// slots from the message's names, addresses and subject; the text; then
// WriteJamMessage, which sets every other header field itself (signature,
// revision, subfieldLen, msgIdCrc, replyCrc, txtOffset, txtLen,
// messageNumber).
struct JamBase::Steps {
  JamBase& jam;

  // The base header buffer: filled as new (signature, UnixNow, no password,
  // BaseMsgNum 1), read from P.JHR (or made new when the file is shorter
  // than 1024 bytes), written over the first 1024 bytes (under the lock
  // unless the file is empty; in a batched base, by Close).
  void InitJamBaseHeader() {
    JamBaseHeader& base_header = jam.base_header_;
    base_header.Clear();
    base_header.signature = kJamSignature;
    base_header.dateCreated = static_cast<std::uint32_t>(UnixNow(jam.host()));
    base_header.modCounter = 0;
    base_header.activeMsgs = 0;
    base_header.passwordCrc = kAllBits;
    base_header.baseMsgNum = 1;
  }

  void ReadJamBaseHeader() {
    // A batched base's header is the writer's own, as Create made it and
    // the messages since have changed it.
    if (jam.header_in_memory()) return;
    if (jam.header_file_.SizeInBytes() < static_cast<std::int64_t>(sizeof(JamBaseHeader))) {
      InitJamBaseHeader();
      WriteJamBaseHeader();
    } else {
      jam.header_file_.ReadAt(0, &jam.base_header_, sizeof jam.base_header_);
    }
  }

  void WriteJamBaseHeader() { jam.WriteHeader(&jam.base_header_, sizeof jam.base_header_); }

  // Index record n into the index buffer, when P.JDX has more than n
  // records; n becomes the current index number.
  void ReadJamIndex(std::int32_t n) {
    if (n < 0 || jam.index_file_.Size() <= n) return;
    jam.current_index_ = n;
    jam.index_file_.ReadAt(std::int64_t{n} * std::int64_t{sizeof jam.index_}, &jam.index_,
                           sizeof jam.index_);
  }

  // The index buffer as record n, when P.JDX has at least n records (n equal
  // to the count appends); n becomes the current index number.
  void WriteJamIndex(std::int32_t n) {
    if (jam.WriteRecord(kIndexPart, n, &jam.index_)) jam.current_index_ = n;
  }

  // ReadJamIndex(n), then the message header at the index's hdrOffset.
  void WriteJamMessageHeader(std::int32_t n) {
    LockScope lock(jam.base_lock(), jam.header_file_);
    ReadJamIndex(n);
    jam.header_file_.WriteAt(jam.index_.hdrOffset, &jam.header_, sizeof jam.header_);
  }

  // One subfield appended to P.JHR after the fixed header is rewritten with
  // the grown subfieldLen.
  void AddJamSubfield(std::uint16_t kind, std::string_view text) {
    LockScope lock(jam.base_lock(), jam.header_file_);
    JamSubfieldHeader subfield{};
    subfield.loId = kind;
    subfield.hiId = 0;
    subfield.datLen = static_cast<std::uint32_t>(text.size());
    jam.header_.subfieldLen += static_cast<std::uint32_t>(sizeof subfield + text.size());
    WriteJamMessageHeader(jam.current_index_);
    // The subfield header and its data in one write, from the writer's own
    // buffer (a longer text than a slot holds gets one of its own).
    std::vector<std::uint8_t> longer;
    std::uint8_t* bytes = jam.subfield_bytes_.data();
    std::size_t size = sizeof subfield + text.size();
    if (size > jam.subfield_bytes_.size()) {
      longer.resize(size);
      bytes = longer.data();
    }
    std::memcpy(bytes, &subfield, sizeof subfield);
    if (!text.empty()) std::memcpy(bytes + sizeof subfield, text.data(), text.size());
    jam.header_file_.WriteAt(jam.header_file_.SizeInBytes(), bytes, size);
  }

  // The text (the message's own, not copied) written into P.JDT at
  // txtOffset + txtLen; txtLen grows by its size; the message header is
  // rewritten.
  void WriteJamText(std::span<const std::uint8_t> text) {
    LockScope lock(jam.base_lock(), jam.header_file_);
    JamMessageHeader& header = jam.header_;
    if (!text.empty()) {
      jam.text_file_.WriteAt(std::int64_t{header.txtOffset} + std::int64_t{header.txtLen},
                             text.data(), text.size());
    }
    header.txtLen += static_cast<std::uint32_t>(text.size());
    WriteJamMessageHeader(jam.current_index_);
  }

  // Appends one message: the header as Append filled it, the slots and
  // `text`, with its index record. The run-time error 101 when the message
  // would take P.JHR or P.JDT past the offset limit, before anything of it
  // is written.
  void WriteJamMessage(std::span<const std::uint8_t> text) {
    // The whole message under one lock, taken before anything is written,
    // and its writes held back until it is complete.
    MessageScope scope(jam);
    // Room for it within the 32-bit offsets: its header and subfields at the
    // end of P.JHR, its text at the end of P.JDT.
    std::int64_t subfield_bytes = 0;
    for (const CountedString& slot : jam.subfields_.slots) {
      if (!slot.empty()) subfield_bytes += sizeof(JamSubfieldHeader) + Capped(slot).size();
    }
    jam.CheckRoom(jam.header_file_, jam.header_file_.SizeInBytes() +
                                        std::int64_t{sizeof jam.header_} + subfield_bytes);
    jam.CheckRoom(jam.text_file_,
                  jam.text_file_.SizeInBytes() + static_cast<std::int64_t>(text.size()));
    // 1-2: the index record, appended.
    jam.index_.userCrc = LowerCaseNameCrc32(Capped(jam.subfields_[JamSlot::kReceiverName]));
    jam.index_.hdrOffset = static_cast<std::uint32_t>(jam.header_file_.SizeInBytes());
    WriteJamIndex(static_cast<std::int32_t>(jam.index_file_.Size()));
    // 3-5: the base header counts the message.
    ReadJamBaseHeader();
    jam.header_.signature = kJamSignature;
    jam.header_.revision = 1;
    jam.header_.subfieldLen = 0;
    jam.header_.timesRead = 0;
    jam.header_.msgIdCrc = kAllBits;
    jam.header_.replyCrc = kAllBits;
    jam.header_.txtOffset = static_cast<std::uint32_t>(jam.text_file_.SizeInBytes());
    jam.header_.txtLen = 0;
    // Numbers run on over every message written, deleted ones included;
    // ActiveMsgs counts only the messages that are not deleted.
    jam.header_.messageNumber =
        jam.base_header_.baseMsgNum + static_cast<std::uint32_t>(jam.current_index_);
    jam.base_header_.modCounter += 1;
    if ((jam.header_.attribute & jam_attribute::kDeleted) == 0) jam.base_header_.activeMsgs += 1;
    WriteJamBaseHeader();
    // 6: the fixed header at the end of P.JHR.
    WriteJamMessageHeader(jam.current_index_);
    // 7: the subfields, in slot order.
    for (std::size_t slot = 0; slot < kJamSlotCount; ++slot) {
      const CountedString& slot_text = jam.subfields_.slots[slot];
      if (!slot_text.empty()) AddJamSubfield(kJamSubfieldKinds[slot], Capped(slot_text));
    }
    // 8: the text, and the header with its final lengths.
    WriteJamText(text);
    scope.Done();
  }
};

void JamBase::RecheckBase() {
  // Every program that adds, changes or deletes a message counts it in the
  // base header (ModCounter), and all this writer reads back besides the
  // header is what it wrote under the lock it now holds: a header as this
  // program left it means that nothing it remembers has changed.
  if (!header_file_.Recheck(0, sizeof(JamBaseHeader))) ForgetOthers();
}

std::span<const std::uint8_t> JamBase::NewBaseHeader() {
  Steps{*this}.InitJamBaseHeader();
  return {reinterpret_cast<const std::uint8_t*>(&base_header_), sizeof base_header_};
}

void JamBase::Append(const OutgoingMessage& message) {
  header_.Clear();
  subfields_.Clear();
  header_.dateWritten = message.written;
  header_.passwordCrc = kAllBits;  // no password
  header_.attribute = JamAttributeBits(message.attributes);
  if ((message.attributes & message_attribute::kNetmail) != 0) {
    AssignAddressText(subfields_[JamSlot::kOAddress], message.orig);
    AssignAddressText(subfields_[JamSlot::kDAddress], message.dest);
  }
  subfields_[JamSlot::kSenderName].assign(message.from);
  subfields_[JamSlot::kReceiverName].assign(message.to);
  subfields_[JamSlot::kSubject].assign(message.subject);
  subfields_[JamSlot::kFtsKludge].assign(message.from_alias);
  Steps{*this}.WriteJamMessage(message.text);
}

}  // namespace korva
