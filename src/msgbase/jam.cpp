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

void JamBase::RecheckBase() {
  // Every program that adds, changes or deletes a message counts it in the
  // base header (ModCounter), and all this writer reads back besides the
  // header is what it wrote under the lock it now holds: a header as this
  // program left it means that nothing it remembers has changed.
  if (!header_file_.Recheck(0, sizeof(JamBaseHeader))) ForgetOthers();
}

std::span<const std::uint8_t> JamBase::NewBaseHeader() {
  InitJamBaseHeader();
  return {reinterpret_cast<const std::uint8_t*>(&base_header_), sizeof base_header_};
}

void JamBase::InitJamBaseHeader() {
  base_header_.Clear();
  base_header_.signature = kJamSignature;
  base_header_.dateCreated = static_cast<std::uint32_t>(UnixNow(host()));
  base_header_.modCounter = 0;
  base_header_.activeMsgs = 0;
  base_header_.passwordCrc = kAllBits;
  base_header_.baseMsgNum = 1;
}

void JamBase::ReadJamBaseHeader() {
  if (header_file_.SizeInBytes() < static_cast<std::int64_t>(sizeof(JamBaseHeader))) {
    InitJamBaseHeader();
    WriteJamBaseHeader();
  } else {
    header_file_.ReadAt(0, &base_header_, sizeof base_header_);
  }
}

void JamBase::WriteJamBaseHeader() {
  WriteHeader(&base_header_, sizeof base_header_);
}

void JamBase::ReadJamIndex(std::int32_t n) {
  if (n < 0 || index_file_.Size() <= n) return;
  current_index_ = n;
  index_file_.ReadAt(std::int64_t{n} * std::int64_t{sizeof index_}, &index_, sizeof index_);
}

void JamBase::WriteJamIndex(std::int32_t n) {
  if (WriteRecord(kIndexPart, n, &index_)) current_index_ = n;
}

void JamBase::WriteJamMessageHeader(std::int32_t n) {
  LockScope lock(base_lock(), header_file_);
  ReadJamIndex(n);
  header_file_.WriteAt(index_.hdrOffset, &header_, sizeof header_);
}

void JamBase::AddJamSubfield(std::uint16_t kind, std::string_view text) {
  LockScope lock(base_lock(), header_file_);
  JamSubfieldHeader subfield{};
  subfield.loId = kind;
  subfield.hiId = 0;
  subfield.datLen = static_cast<std::uint32_t>(text.size());
  header_.subfieldLen += static_cast<std::uint32_t>(sizeof subfield + text.size());
  WriteJamMessageHeader(current_index_);
  // The subfield header and its data in one write, from the writer's own
  // buffer (a longer text than a slot holds gets one of its own).
  std::vector<std::uint8_t> longer;
  std::uint8_t* bytes = subfield_bytes_.data();
  std::size_t size = sizeof subfield + text.size();
  if (size > subfield_bytes_.size()) {
    longer.resize(size);
    bytes = longer.data();
  }
  std::memcpy(bytes, &subfield, sizeof subfield);
  if (!text.empty()) std::memcpy(bytes + sizeof subfield, text.data(), text.size());
  header_file_.WriteAt(header_file_.SizeInBytes(), bytes, size);
}

void JamBase::WriteJamText(std::span<const std::uint8_t> text) {
  LockScope lock(base_lock(), header_file_);
  if (!text.empty()) {
    text_file_.WriteAt(std::int64_t{header_.txtOffset} + std::int64_t{header_.txtLen}, text.data(),
                       text.size());
  }
  header_.txtLen += static_cast<std::uint32_t>(text.size());
  WriteJamMessageHeader(current_index_);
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
  WriteJamMessage(message.text);
}

void JamBase::WriteJamMessage(std::span<const std::uint8_t> text) {
  // The whole message under one lock, taken before anything is written,
  // and its writes held back until it is complete.
  MessageScope scope(*this);
  // Room for it within the 32-bit offsets: its header and subfields at the
  // end of P.JHR, its text at the end of P.JDT.
  std::int64_t subfield_bytes = 0;
  for (const CountedString& slot : subfields_.slots) {
    if (!slot.empty()) subfield_bytes += sizeof(JamSubfieldHeader) + Capped(slot).size();
  }
  CheckRoom(header_file_,
            header_file_.SizeInBytes() + std::int64_t{sizeof header_} + subfield_bytes);
  CheckRoom(text_file_, text_file_.SizeInBytes() + static_cast<std::int64_t>(text.size()));
  // 1-2: the index record, appended.
  index_.userCrc = LowerCaseNameCrc32(Capped(subfields_[JamSlot::kReceiverName]));
  index_.hdrOffset = static_cast<std::uint32_t>(header_file_.SizeInBytes());
  WriteJamIndex(static_cast<std::int32_t>(index_file_.Size()));
  // 3-5: the base header counts the message.
  ReadJamBaseHeader();
  header_.signature = kJamSignature;
  header_.revision = 1;
  header_.subfieldLen = 0;
  header_.timesRead = 0;
  header_.msgIdCrc = kAllBits;
  header_.replyCrc = kAllBits;
  header_.txtOffset = static_cast<std::uint32_t>(text_file_.SizeInBytes());
  header_.txtLen = 0;
  // Numbers run on over every message written, deleted ones included;
  // ActiveMsgs counts only the messages that are not deleted.
  header_.messageNumber = base_header_.baseMsgNum + static_cast<std::uint32_t>(current_index_);
  base_header_.modCounter += 1;
  if ((header_.attribute & jam_attribute::kDeleted) == 0) base_header_.activeMsgs += 1;
  WriteJamBaseHeader();
  // 6: the fixed header at the end of P.JHR.
  WriteJamMessageHeader(current_index_);
  // 7: the subfields_, in slot order.
  for (std::size_t slot = 0; slot < kJamSlotCount; ++slot) {
    const CountedString& slot_text = subfields_.slots[slot];
    if (!slot_text.empty()) AddJamSubfield(kJamSubfieldKinds[slot], Capped(slot_text));
  }
  // 8: the text, and the header with its final lengths.
  WriteJamText(text);
  scope.Done();
}

}  // namespace korva
