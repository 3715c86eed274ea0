#include "msgbase/jam.h"

#include <cstring>

#include "msgbase/calendar.h"
#include "platform/text.h"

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
  return {reinterpret_cast<const std::uint8_t*>(&base_header), sizeof base_header};
}

void JamBase::InitJamBaseHeader() {
  base_header.Clear();
  base_header.signature = kJamSignature;
  base_header.dateCreated = static_cast<std::uint32_t>(UnixNow(host()));
  base_header.modCounter = 0;
  base_header.activeMsgs = 0;
  base_header.passwordCrc = kAllBits;
  base_header.baseMsgNum = 1;
}

void JamBase::ReadJamBaseHeader() {
  if (header_file_.SizeInBytes() < static_cast<std::int64_t>(sizeof(JamBaseHeader))) {
    InitJamBaseHeader();
    WriteJamBaseHeader();
  } else {
    header_file_.ReadAt(0, &base_header, sizeof base_header);
  }
}

void JamBase::WriteJamBaseHeader() {
  WriteHeader(&base_header, sizeof base_header);
}

void JamBase::ReadJamIndex(std::int32_t n) {
  if (n < 0 || index_file_.Size() <= n) return;
  current_index_ = n;
  index_file_.ReadAt(std::int64_t{n} * std::int64_t{sizeof index}, &index, sizeof index);
}

void JamBase::WriteJamIndex(std::int32_t n) {
  if (WriteRecord(kIndexPart, n, &index)) current_index_ = n;
}

void JamBase::WriteJamMessageHeader(std::int32_t n) {
  LockScope lock(base_lock(), header_file_);
  ReadJamIndex(n);
  header_file_.WriteAt(index.hdrOffset, &header, sizeof header);
}

void JamBase::AddJamSubfield(std::uint16_t kind, std::string_view text) {
  LockScope lock(base_lock(), header_file_);
  JamSubfieldHeader subfield{};
  subfield.loId = kind;
  subfield.hiId = 0;
  subfield.datLen = static_cast<std::uint32_t>(text.size());
  header.subfieldLen += static_cast<std::uint32_t>(sizeof subfield + text.size());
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

void JamBase::AllocJamText() {
  FreeJamText();
  own_text_.resize(header.txtLen);
  text_ = own_text_;
}

void JamBase::FreeJamText() {
  std::vector<std::uint8_t>().swap(own_text_);
  text_ = {};
}

void JamBase::SetJamText(std::string_view text) {
  header.txtLen = static_cast<std::uint32_t>(text.size());
  AllocJamText();
  if (!text.empty()) std::memcpy(own_text_.data(), text.data(), text.size());
}

void JamBase::WriteJamText() {
  LockScope lock(base_lock(), header_file_);
  if (!text_.empty()) {
    text_file_.WriteAt(std::int64_t{header.txtOffset} + std::int64_t{header.txtLen}, text_.data(),
                       text_.size());
  }
  header.txtLen += static_cast<std::uint32_t>(text_.size());
  WriteJamMessageHeader(current_index_);
}

void JamBase::Append(const OutgoingMessage& message) {
  header.Clear();
  subfields.Clear();
  header.dateWritten = message.written;
  header.passwordCrc = kAllBits;  // no password
  header.attribute = JamAttributeBits(message.attributes);
  if ((message.attributes & message_attribute::kNetmail) != 0) {
    AssignAddressText(subfields[JamSlot::kOAddress], message.orig);
    AssignAddressText(subfields[JamSlot::kDAddress], message.dest);
  }
  subfields[JamSlot::kSenderName].assign(message.from);
  subfields[JamSlot::kReceiverName].assign(message.to);
  subfields[JamSlot::kSubject].assign(message.subject);
  subfields[JamSlot::kFtsKludge].assign(message.from_alias);
  // The message's own text, not copied; forgotten when the call ends.
  struct Forget {
    std::span<const std::uint8_t>& text;
    ~Forget() { text = {}; }
  } forget{text_};
  text_ = message.text;
  WriteJamMessage();
}

void JamBase::WriteJamMessage() {
  // The whole message under one lock, taken before anything is written,
  // and its writes held back until it is complete.
  MessageScope scope(*this);
  // Room for it within the 32-bit offsets: its header and subfields at the
  // end of P.JHR, its text at the end of P.JDT.
  std::int64_t subfield_bytes = 0;
  for (const CountedString& text : subfields.slots) {
    if (!text.empty()) subfield_bytes += sizeof(JamSubfieldHeader) + Capped(text).size();
  }
  CheckRoom(header_file_,
            header_file_.SizeInBytes() + std::int64_t{sizeof header} + subfield_bytes);
  CheckRoom(text_file_, text_file_.SizeInBytes() + static_cast<std::int64_t>(text_.size()));
  // 1-2: the index record, appended.
  index.userCrc = LowerCaseNameCrc32(Capped(subfields[JamSlot::kReceiverName]));
  index.hdrOffset = static_cast<std::uint32_t>(header_file_.SizeInBytes());
  WriteJamIndex(static_cast<std::int32_t>(index_file_.Size()));
  // 3-5: the base header counts the message.
  ReadJamBaseHeader();
  header.signature = kJamSignature;
  header.revision = 1;
  header.subfieldLen = 0;
  header.timesRead = 0;
  header.msgIdCrc = kAllBits;
  header.replyCrc = kAllBits;
  header.txtOffset = static_cast<std::uint32_t>(text_file_.SizeInBytes());
  header.txtLen = 0;
  // Numbers run on over every message written, deleted ones included;
  // ActiveMsgs counts only the messages that are not deleted.
  header.messageNumber = base_header.baseMsgNum + static_cast<std::uint32_t>(current_index_);
  base_header.modCounter += 1;
  if ((header.attribute & jam_attribute::kDeleted) == 0) base_header.activeMsgs += 1;
  WriteJamBaseHeader();
  // 6: the fixed header at the end of P.JHR.
  WriteJamMessageHeader(current_index_);
  // 7: the subfields, in slot order.
  for (std::size_t slot = 0; slot < kJamSlotCount; ++slot) {
    const CountedString& text = subfields.slots[slot];
    if (!text.empty()) AddJamSubfield(kJamSubfieldKinds[slot], Capped(text));
  }
  // 8: the text, and the header with its final lengths.
  WriteJamText();
  scope.Done();
}

}  // namespace korva
