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

// A text into a name, subject or date field of the message header: cut to
// the field, the rest 0 bytes.
template <std::size_t N>
void SetField(std::array<std::uint8_t, N>& field, std::string_view text) {
  StringToField(text, field.data(), static_cast<std::uint8_t>(N), 0);
}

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

// The format's steps, as Append takes them, over the writer's state.
//
// Append is the format's own calling order: the message header cleared (all
// 238 bytes 0), then attr (the Squish bits of the message's attributes),
// from, to and subj (cut and 0-padded), orig and dest (netmail only),
// date_written and date_arrived, ftsc_date (at most 19 characters), the text
// (the message's own, not copied), then WriteSquishMessage, which sets umsgid
// and everything outside the message header itself.
struct SquishBase::Steps {
  SquishBase& squish;

  // The base header buffer: all 0 but len 256, end_frame 256 and sz_sqhdr 28;
  // read from P.SQD (made new when the file is shorter than 132 bytes);
  // written at offset 0 (under the lock unless the file is empty; in a
  // batched base, by Close).
  void InitSquishBaseHeader() {
    SquishBaseHeader& base_header = squish.base_header_;
    base_header.Clear();
    base_header.len = sizeof(SquishBaseHeader);
    base_header.end_frame = sizeof(SquishBaseHeader);
    base_header.sz_sqhdr = kFrameHeaderSize;
    squish.frame_header_size_ = kFrameHeaderSize;
  }

  void ReadSquishBaseHeader() {
    // A batched base's header is the writer's own, as Create made it and
    // the messages since have changed it.
    if (squish.header_in_memory()) return;
    File& data_file = squish.data_file_;
    SquishBaseHeader& base_header = squish.base_header_;
    if (data_file.SizeInBytes() < kShortestBaseHeader) {
      InitSquishBaseHeader();
      WriteSquishBaseHeader();
      return;
    }
    ulittle16_t len;
    data_file.ReadAt(0, &len, sizeof len);
    std::size_t bytes = std::min<std::size_t>(len, sizeof base_header);
    if (bytes > 0) data_file.ReadAt(0, &base_header, bytes);
    squish.frame_header_size_ = std::min<std::uint16_t>(base_header.sz_sqhdr, kFrameHeaderSize);
  }

  void WriteSquishBaseHeader() {
    squish.WriteHeader(&squish.base_header_, sizeof squish.base_header_);
  }

  // The current index number becomes n (0 when negative); the record is
  // read when P.SQI has it.
  void ReadSquishIndex(std::int32_t n) {
    squish.current_index_ = std::max<std::int32_t>(n, 0);
    if (squish.index_file_.Size() > squish.current_index_) {
      squish.index_file_.ReadAt(
          std::int64_t{squish.current_index_} * std::int64_t{sizeof squish.index_}, &squish.index_,
          sizeof squish.index_);
    }
  }

  // The index buffer as record n when P.SQI has at least n records.
  void WriteSquishIndex(std::int32_t n) {
    if (squish.WriteRecord(kIndexPart, n, &squish.index_)) squish.current_index_ = n;
  }

  // The frame header of index record n, read or written at its ofs.
  void ReadSquishFrameHeader(std::int32_t n) {
    ReadSquishIndex(n);
    squish.frame_position_ = squish.index_.ofs;
    squish.data_file_.ReadAt(squish.frame_position_, &squish.frame_, squish.frame_header_size_);
  }

  void WriteSquishFrameHeader(std::int32_t n) {
    LockScope lock(squish.base_lock(), squish.data_file_);
    ReadSquishIndex(n);
    squish.frame_position_ = squish.index_.ofs;
    squish.frame_.id = kSquishFrameId;
    squish.data_file_.WriteAt(squish.frame_position_, &squish.frame_, squish.frame_header_size_);
  }

  // The message header of index record n, after its frame header.
  void WriteSquishMessageHeader(std::int32_t n) {
    LockScope lock(squish.base_lock(), squish.data_file_);
    ReadSquishFrameHeader(n);
    squish.data_file_.WriteAt(std::int64_t{squish.frame_position_} + squish.frame_header_size_,
                              &squish.header_, sizeof squish.header_);
  }

  // The text at the end of the current frame; lengths and headers rewritten.
  void WriteSquishText(std::span<const std::uint8_t> text) {
    LockScope lock(squish.base_lock(), squish.data_file_);
    SquishFrameHeader& frame = squish.frame_;
    const auto text_length = static_cast<std::uint32_t>(text.size());
    if (text_length > 0) {
      squish.data_file_.WriteAt(
          std::int64_t{squish.frame_position_} + kFrameHeaderSize + frame.frame_length, text.data(),
          text_length);
    }
    frame.frame_length += text_length;
    frame.msg_length += text_length;
    WriteSquishFrameHeader(squish.current_index_);
    WriteSquishMessageHeader(squish.current_index_);
  }

  // Appends one message: the header as Append filled it and `text` (the
  // message's own, not copied). The run-time error 101 when its frame would
  // end past the offset limit (frame offsets and end_frame are 32-bit),
  // before anything of it is written.
  void WriteSquishMessage(std::span<const std::uint8_t> text) {
    // The whole message under one lock, taken before anything is written,
    // and its writes held back until it is complete.
    MessageScope scope(squish);
    // Room for its frame within the 32-bit offsets, at the end of P.SQD.
    squish.CheckRoom(squish.data_file_, squish.data_file_.SizeInBytes() + kFrameHeaderSize +
                                            kMessageHeaderSize +
                                            static_cast<std::int64_t>(text.size()));
    // 1.
    ReadSquishBaseHeader();
    // 2: the previous frame points forward to the new one. A batched base's
    // frames are written pointing forward already (the next one begins where
    // each ends), and Close ends the chain: no write goes back to an earlier
    // frame, which the writes of a batch may have left behind.
    auto count = static_cast<std::int32_t>(squish.index_file_.Size());
    bool had_messages = count > 0;
    if (had_messages) {
      ReadSquishIndex(count - 1);
      if (!squish.header_in_memory()) {
        ReadSquishFrameHeader(count - 1);
        squish.frame_.next_frame = static_cast<std::uint32_t>(squish.data_file_.SizeInBytes());
        WriteSquishFrameHeader(count - 1);
        ReadSquishIndex(count - 1);
      }
    }
    // 3: the base header counts the message.
    auto offset = static_cast<std::uint32_t>(squish.data_file_.SizeInBytes());
    squish.base_header_.num_msg += 1;
    squish.base_header_.high_msg = squish.base_header_.num_msg;
    squish.base_header_.last_frame = offset;
    if (squish.base_header_.begin_frame == 0) squish.base_header_.begin_frame = offset;
    std::uint32_t umsgid = squish.base_header_.num_msg;
    squish.base_header_.uid = umsgid + 1;
    // 4: the new frame header, pointing back to the previous frame.
    std::uint32_t previous = had_messages ? std::uint32_t{squish.index_.ofs} : 0;
    const std::uint32_t frame_end =
        offset + kFrameHeaderSize + kMessageHeaderSize + static_cast<std::uint32_t>(text.size());
    squish.frame_.Clear();
    squish.frame_.prev_frame = previous;
    squish.frame_.next_frame = squish.header_in_memory() ? frame_end : 0;
    squish.frame_.frame_length = kMessageHeaderSize;
    squish.frame_.msg_length = kMessageHeaderSize;
    // 5: the index record and the message's UMSGID.
    squish.index_.ofs = offset;
    squish.index_.umsgid = umsgid;
    squish.index_.hash = SquishHash(NameInField(squish.header_.to));
    squish.header_.umsgid = umsgid;
    // 6-10.
    squish.base_header_.end_frame = frame_end;
    WriteSquishBaseHeader();
    WriteSquishIndex(static_cast<std::int32_t>(squish.index_file_.Size()));
    WriteSquishFrameHeader(squish.current_index_);
    WriteSquishText(text);
    scope.Done();
  }
};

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

void SquishBase::FinishBatchedBase() {
  // The last frame ends the chain.
  if (base_header_.last_frame == 0) return;
  const ulittle32_t none{0};
  data_file_.WriteAt(
      std::int64_t{base_header_.last_frame} + offsetof(SquishFrameHeader, next_frame), &none,
      sizeof none);
}

std::span<const std::uint8_t> SquishBase::NewBaseHeader() {
  Steps{*this}.InitSquishBaseHeader();
  return {reinterpret_cast<const std::uint8_t*>(&base_header_), sizeof base_header_};
}

void SquishBase::Append(const OutgoingMessage& message) {
  if ((message.attributes & message_attribute::kDeleted) != 0) return;
  header_.Clear();
  header_.attr = SquishAttributeBits(message.attributes);
  SetField(header_.from, message.from);
  SetField(header_.to, message.to);
  SetField(header_.subj, message.subject);
  if ((message.attributes & message_attribute::kNetmail) != 0) {
    header_.orig = ToSquish(message.orig);
    header_.dest = ToSquish(message.dest);
  }
  header_.date_written = UnixToSquishStamp(message.written);
  header_.date_arrived = header_.date_written;
  SetField(header_.ftsc_date, message.fidonet_date.substr(0, 19));
  Steps{*this}.WriteSquishMessage(message.text);
}

}  // namespace korva
