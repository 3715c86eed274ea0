#include "renegade/msgbase.h"

#include <algorithm>
#include <cstring>

#include "platform/host/dirsearch.h"

namespace korva {

void ConvertStoredLines(std::uint8_t* block, std::size_t length) {
  std::size_t p = 0;
  while (p < length) {
    // The characters of a line that runs past the block's end are those
    // inside it; the block's last byte then holds the line's carriage return.
    std::size_t line = std::min<std::size_t>(block[p], length - p - 1);
    std::memmove(block + p, block + p + 1, line);
    p += line;
    block[p] = 13;
    ++p;
  }
}

bool RenegadeMessageBase::Exists(const Host& host, std::string_view base) {
  std::string name(base);
  return FileExists(host, name + ".HDR") && FileExists(host, name + ".DAT");
}

void RenegadeMessageBase::Open(const Host& host, std::string_view base) {
  std::string name(base);
  header_file_ = File::OpenRead(host, name + ".HDR", RenegadeMessageHeader::kSize);
  text_file_ = File::OpenRead(host, name + ".DAT", 1);
  message_count_ = header_file_.Size();
  text_size_ = text_file_.SizeInBytes();
}

void RenegadeMessageBase::Close() {
  header_file_.Close();
  text_file_.Close();
  message_count_ = 0;
  text_size_ = 0;
}

const RenegadeMessageHeader& RenegadeMessageBase::ReadMessageHeader(std::int64_t i) {
  header_file_.ReadAt(i * static_cast<std::int64_t>(RenegadeMessageHeader::kSize), header_.data(),
                      RenegadeMessageHeader::kSize);
  return header_;
}

bool RenegadeMessageBase::TextInside(const RenegadeMessageHeader& header) const {
  // It starts at byte 1 or later and its last byte is at most the file's
  // last. Computed in 64 bits, so no position or length in a damaged header
  // can wrap around into the file.
  std::int64_t first = static_cast<std::int64_t>(header.textPosition()) - 1;
  std::int64_t end = first + header.textLength();
  return first >= 0 && end <= text_size_;
}

std::size_t RenegadeMessageBase::ReadMessageText(const RenegadeMessageHeader& header,
                                                 std::uint8_t* buffer, std::size_t capacity) {
  std::size_t n = std::min<std::size_t>(header.textLength(), capacity);
  // The stored text is read only when all of it lies inside the text file.
  if (TextInside(header)) {
    std::int64_t first = static_cast<std::int64_t>(header.textPosition()) - 1;
    if (n > 0) text_file_.ReadAt(first, buffer, n);
  } else {
    std::fill_n(buffer, n, std::uint8_t{0});
  }
  ConvertStoredLines(buffer, n);
  return n;
}

}  // namespace korva
