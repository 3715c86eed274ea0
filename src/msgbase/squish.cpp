#include "msgbase/squish.h"

#include <algorithm>

#include "platform/text.h"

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
  // in place changes its frame. Besides the header this writer reads back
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
  return {reinterpret_cast<const std::uint8_t*>(&base_header), sizeof base_header};
}

void SquishBase::InitSquishBaseHeader() {
  base_header.Clear();
  base_header.len = sizeof(SquishBaseHeader);
  base_header.end_frame = sizeof(SquishBaseHeader);
  base_header.sz_sqhdr = kFrameHeaderSize;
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
  std::size_t bytes = std::min<std::size_t>(len, sizeof base_header);
  if (bytes > 0) data_file_.ReadAt(0, &base_header, bytes);
  frame_header_size_ = std::min<std::uint16_t>(base_header.sz_sqhdr, kFrameHeaderSize);
}

void SquishBase::WriteSquishBaseHeader() {
  WriteHeader(&base_header, sizeof base_header);
}

void SquishBase::ReadSquishIndex(std::int32_t n) {
  current_index_ = std::max<std::int32_t>(n, 0);
  if (index_file_.Size() > current_index_) {
    index_file_.ReadAt(std::int64_t{current_index_} * std::int64_t{sizeof index}, &index,
                       sizeof index);
  }
}

void SquishBase::WriteSquishIndex(std::int32_t n) {
  if (WriteRecord(kIndexPart, n, &index)) current_index_ = n;
}

void SquishBase::ReadSquishFrameHeader(std::int32_t n) {
  ReadSquishIndex(n);
  frame_position_ = index.ofs;
  data_file_.ReadAt(frame_position_, &frame, frame_header_size_);
}

void SquishBase::WriteSquishFrameHeader(std::int32_t n) {
  LockScope lock(base_lock(), data_file_);
  ReadSquishIndex(n);
  frame_position_ = index.ofs;
  frame.id = kSquishFrameId;
  data_file_.WriteAt(frame_position_, &frame, frame_header_size_);
}

void SquishBase::WriteSquishMessageHeader(std::int32_t n) {
  LockScope lock(base_lock(), data_file_);
  ReadSquishFrameHeader(n);
  data_file_.WriteAt(std::int64_t{frame_position_} + frame_header_size_, &header, sizeof header);
}

void SquishBase::WriteSquishText() {
  LockScope lock(base_lock(), data_file_);
  if (text_length_ > 0) {
    data_file_.WriteAt(std::int64_t{frame_position_} + kFrameHeaderSize + frame.frame_length,
                       text_data_, text_length_);
  }
  frame.frame_length += text_length_;
  frame.msg_length += text_length_;
  WriteSquishFrameHeader(current_index_);
  WriteSquishMessageHeader(current_index_);
}

void SquishBase::Append(const OutgoingMessage& message) {
  if ((message.attributes & message_attribute::kDeleted) != 0) return;
  header.Clear();
  header.attr = SquishAttributeBits(message.attributes);
  header.SetFrom(message.from);
  header.SetTo(message.to);
  header.SetSubject(message.subject);
  if ((message.attributes & message_attribute::kNetmail) != 0) {
    header.orig = ToSquish(message.orig);
    header.dest = ToSquish(message.dest);
  }
  header.date_written = UnixToSquishStamp(message.written);
  header.date_arrived = header.date_written;
  header.SetFtscDate(message.fidonet_date);
  // The message's own text, not copied; forgotten when the call ends.
  struct Forget {
    const std::uint8_t*& data;
    std::uint32_t& length;
    ~Forget() {
      data = nullptr;
      length = 0;
    }
  } forget{text_data_, text_length_};
  SetSquishText(message.text.data(), static_cast<std::uint32_t>(message.text.size()));
  WriteSquishMessage();
}

void SquishBase::WriteSquishMessage() {
  // The whole message under one lock, taken before anything is written,
  // and its writes held back until it is complete.
  MessageScope scope(*this);
  // Room for its frame within the 32-bit offsets, at the end of P.SQD.
  CheckRoom(data_file_, data_file_.SizeInBytes() + kFrameHeaderSize + kMessageHeaderSize +
                            std::int64_t{text_length_});
  // 1.
  ReadSquishBaseHeader();
  // 2: the previous frame points forward to the new one.
  auto count = static_cast<std::int32_t>(index_file_.Size());
  bool had_messages = count > 0;
  if (had_messages) {
    ReadSquishIndex(count - 1);
    ReadSquishFrameHeader(count - 1);
    frame.next_frame = static_cast<std::uint32_t>(data_file_.SizeInBytes());
    WriteSquishFrameHeader(count - 1);
    ReadSquishIndex(count - 1);
  }
  // 3: the base header counts the message.
  auto offset = static_cast<std::uint32_t>(data_file_.SizeInBytes());
  base_header.num_msg += 1;
  base_header.high_msg = base_header.num_msg;
  base_header.last_frame = offset;
  if (base_header.begin_frame == 0) base_header.begin_frame = offset;
  std::uint32_t umsgid = base_header.num_msg;
  base_header.uid = umsgid + 1;
  // 4: the new frame header, pointing back to the previous frame.
  std::uint32_t previous = had_messages ? std::uint32_t{index.ofs} : 0;
  frame.Clear();
  frame.prev_frame = previous;
  frame.next_frame = 0;
  frame.frame_length = kMessageHeaderSize;
  frame.msg_length = kMessageHeaderSize;
  // 5: the index record and the message's UMSGID.
  index.ofs = offset;
  index.umsgid = umsgid;
  index.hash = SquishHash(NameInField(header.to));
  header.umsgid = umsgid;
  // 6-10.
  base_header.end_frame = offset + kFrameHeaderSize + kMessageHeaderSize + text_length_;
  WriteSquishBaseHeader();
  WriteSquishIndex(static_cast<std::int32_t>(index_file_.Size()));
  WriteSquishFrameHeader(current_index_);
  WriteSquishText();
  scope.Done();
}

}  // namespace korva
