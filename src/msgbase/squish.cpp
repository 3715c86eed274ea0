#include "msgbase/squish.h"

#include <algorithm>

#include "platform/host/text.h"

namespace korva {

namespace {
constexpr std::uint32_t kMessageHeaderSize = sizeof(SquishMessageHeader);  // 238
constexpr std::uint32_t kFrameHeaderSize = sizeof(SquishFrameHeader);      // 28
// ReadSquishBaseHeader makes a new header when P.SQD is shorter than this.
constexpr std::int64_t kShortestBaseHeader = 132;

// FieldToString(field, 36, 35) as a view of the field: the characters before
// the first 0 byte, at most 35.
std::string_view NameInField(const std::array<std::uint8_t, 36>& field) {
  const auto* chars = reinterpret_cast<const char*>(field.data());
  std::string_view all(chars, field.size());
  return all.substr(0, std::min<std::size_t>(all.find('\0'), 35));
}
// message_attribute:: to squish_attribute::.
constexpr AttributeBit kSquishAttributeBits[] = {
    {message_attribute::kLocal, squish_attribute::kLocal},
    {message_attribute::kInTransit, squish_attribute::kForward},
    {message_attribute::kPrivate, squish_attribute::kPrivate},
    {message_attribute::kKillSent, squish_attribute::kKill},
    {message_attribute::kHold, squish_attribute::kHold},
    {message_attribute::kCrash, squish_attribute::kCrash},
    {message_attribute::kFileRequest, squish_attribute::kFileRequest},
    {message_attribute::kFileAttached, squish_attribute::kFile},
    {message_attribute::kOrphan, squish_attribute::kOrphan},
    {message_attribute::kSent, squish_attribute::kSent},
};

SquishAddress ToSquish(const FidoAddress& a) {
  SquishAddress out;
  out.zone = a.zone;
  out.net = a.net;
  out.node = a.node;
  out.point = a.point;
  return out;
}

}  // namespace

std::uint32_t SquishAttributeBits(std::uint32_t attributes) {
  return MapAttributeBits(kSquishAttributeBits, attributes);
}

void SquishMessageHeader::SetFrom(std::string_view text) {
  StringToField(text, from.data(), static_cast<std::uint8_t>(from.size()), 0);
}
void SquishMessageHeader::SetTo(std::string_view text) {
  StringToField(text, to.data(), static_cast<std::uint8_t>(to.size()), 0);
}
void SquishMessageHeader::SetSubject(std::string_view text) {
  StringToField(text, subj.data(), static_cast<std::uint8_t>(subj.size()), 0);
}
void SquishMessageHeader::SetFtscDate(std::string_view text) {
  StringToField(text.substr(0, 19), ftsc_date.data(), static_cast<std::uint8_t>(ftsc_date.size()),
                0);
}

std::uint32_t SquishHash(std::string_view text) {
  std::uint32_t h = 0;
  for (char c : text) {
    h = (h << 4) + static_cast<std::uint8_t>(LowerChar(c));
    std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h | (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

std::uint32_t UnixToSquishStamp(UnixTime time) {
  CalendarParts p = SplitUnixTime(time);
  auto date = static_cast<std::uint16_t>((p.year - 1980) * 512 + p.month * 32 + p.day);
  auto clock = static_cast<std::uint16_t>(p.hour * 2048 + p.minute * 32 + p.second / 2);
  return static_cast<std::uint32_t>(date) | (static_cast<std::uint32_t>(clock) << 16);
}

void SquishBase::RecheckBase() {
  // Adding or removing a message changes the base header, and changing one
  // in place changes its frame_. Besides the header this writer reads back
  // only the last frame's header and what it wrote under the lock it now
  // holds: a base header and last frame header as this program left them
  // mean that nothing it remembers has changed.
  bool same = data_file_.Recheck(0, sizeof(SquishBaseHeader));
  if (same) {
    SquishBaseHeader on_disk;
    data_file_.ReadAt(0, &on_disk, sizeof on_disk);  // just remembered: no read
    if (on_disk.last_frame != 0) same = data_file_.Recheck(on_disk.last_frame, frame_header_size_);
  }
  if (!same) ForgetOthers();
}

std::span<const std::uint8_t> SquishBase::NewBaseHeader() {
  InitSquishBaseHeader();
  return {reinterpret_cast<const std::uint8_t*>(&base_header_), sizeof base_header_};
}

void SquishBase::InitSquishBaseHeader() {
  base_header_.Clear();
  base_header_.len = sizeof(SquishBaseHeader);
  base_header_.end_frame = sizeof(SquishBaseHeader);
  base_header_.sz_sqhdr = kFrameHeaderSize;
  frame_header_size_ = kFrameHeaderSize;
}

void SquishBase::ReadSquishBaseHeader() {
  if (data_file_.SizeInBytes() < kShortestBaseHeader) {
    InitSquishBaseHeader();
    WriteSquishBaseHeader();
    return;
  }
  ulittle16_t len;
  data_file_.ReadAt(0, &len, sizeof len);
  std::size_t bytes = std::min<std::size_t>(len, sizeof base_header_);
  if (bytes > 0) data_file_.ReadAt(0, &base_header_, bytes);
  frame_header_size_ = std::min<std::uint16_t>(base_header_.sz_sqhdr, kFrameHeaderSize);
}

void SquishBase::WriteSquishBaseHeader() {
  WriteHeader(&base_header_, sizeof base_header_);
}

void SquishBase::ReadSquishIndex(std::int32_t n) {
  current_index_ = std::max<std::int32_t>(n, 0);
  if (index_file_.Size() > current_index_) {
    index_file_.ReadAt(std::int64_t{current_index_} * std::int64_t{sizeof index_}, &index_,
                       sizeof index_);
  }
}

void SquishBase::WriteSquishIndex(std::int32_t n) {
  if (WriteRecord(kIndexPart, n, &index_)) current_index_ = n;
}

void SquishBase::ReadSquishFrameHeader(std::int32_t n) {
  ReadSquishIndex(n);
  frame_position_ = index_.ofs;
  data_file_.ReadAt(frame_position_, &frame_, frame_header_size_);
}

void SquishBase::WriteSquishFrameHeader(std::int32_t n) {
  LockScope lock(base_lock(), data_file_);
  ReadSquishIndex(n);
  frame_position_ = index_.ofs;
  frame_.id = kSquishFrameId;
  data_file_.WriteAt(frame_position_, &frame_, frame_header_size_);
}

void SquishBase::WriteSquishMessageHeader(std::int32_t n) {
  LockScope lock(base_lock(), data_file_);
  ReadSquishFrameHeader(n);
  data_file_.WriteAt(std::int64_t{frame_position_} + frame_header_size_, &header_, sizeof header_);
}

void SquishBase::WriteSquishText(std::span<const std::uint8_t> text) {
  LockScope lock(base_lock(), data_file_);
  const auto text_length = static_cast<std::uint32_t>(text.size());
  if (text_length > 0) {
    data_file_.WriteAt(std::int64_t{frame_position_} + kFrameHeaderSize + frame_.frame_length,
                       text.data(), text_length);
  }
  frame_.frame_length += text_length;
  frame_.msg_length += text_length;
  WriteSquishFrameHeader(current_index_);
  WriteSquishMessageHeader(current_index_);
}

void SquishBase::Append(const OutgoingMessage& message) {
  if ((message.attributes & message_attribute::kDeleted) != 0) return;
  header_.Clear();
  header_.attr = SquishAttributeBits(message.attributes);
  header_.SetFrom(message.from);
  header_.SetTo(message.to);
  header_.SetSubject(message.subject);
  if ((message.attributes & message_attribute::kNetmail) != 0) {
    header_.orig = ToSquish(message.orig);
    header_.dest = ToSquish(message.dest);
  }
  header_.date_written = UnixToSquishStamp(message.written);
  header_.date_arrived = header_.date_written;
  header_.SetFtscDate(message.fidonet_date);
  WriteSquishMessage(message.text);
}

void SquishBase::WriteSquishMessage(std::span<const std::uint8_t> text) {
  // The whole message under one lock, taken before anything is written,
  // and its writes held back until it is complete.
  MessageScope scope(*this);
  // Room for its frame within the 32-bit offsets, at the end of P.SQD.
  CheckRoom(data_file_, data_file_.SizeInBytes() + kFrameHeaderSize + kMessageHeaderSize +
                            static_cast<std::int64_t>(text.size()));
  // 1.
  ReadSquishBaseHeader();
  // 2: the previous frame points forward to the new one.
  auto count = static_cast<std::int32_t>(index_file_.Size());
  bool had_messages = count > 0;
  if (had_messages) {
    ReadSquishIndex(count - 1);
    ReadSquishFrameHeader(count - 1);
    frame_.next_frame = static_cast<std::uint32_t>(data_file_.SizeInBytes());
    WriteSquishFrameHeader(count - 1);
    ReadSquishIndex(count - 1);
  }
  // 3: the base header counts the message.
  auto offset = static_cast<std::uint32_t>(data_file_.SizeInBytes());
  base_header_.num_msg += 1;
  base_header_.high_msg = base_header_.num_msg;
  base_header_.last_frame = offset;
  if (base_header_.begin_frame == 0) base_header_.begin_frame = offset;
  std::uint32_t umsgid = base_header_.num_msg;
  base_header_.uid = umsgid + 1;
  // 4: the new frame header, pointing back to the previous frame_.
  std::uint32_t previous = had_messages ? std::uint32_t{index_.ofs} : 0;
  frame_.Clear();
  frame_.prev_frame = previous;
  frame_.next_frame = 0;
  frame_.frame_length = kMessageHeaderSize;
  frame_.msg_length = kMessageHeaderSize;
  // 5: the index record and the message's UMSGID.
  index_.ofs = offset;
  index_.umsgid = umsgid;
  index_.hash = SquishHash(NameInField(header_.to));
  header_.umsgid = umsgid;
  // 6-10.
  base_header_.end_frame =
      offset + kFrameHeaderSize + kMessageHeaderSize + static_cast<std::uint32_t>(text.size());
  WriteSquishBaseHeader();
  WriteSquishIndex(static_cast<std::int32_t>(index_file_.Size()));
  WriteSquishFrameHeader(current_index_);
  WriteSquishText(text);
  scope.Done();
}

}  // namespace korva
