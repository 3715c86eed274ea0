// Fixed-size byte records: the packed, little-endian records of the Renegade
// and Telegard data files. Fields are addressed by byte offset; text fields
// are Pascal strings (a length byte, then up to N characters).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korva {

// A Pascal string: at most 255 characters of the PC character set.
using CountedString = std::string;
inline constexpr std::size_t kMaxText = 255;

// Cuts a text to the 255 characters a counted string can hold.
inline std::string CapText(std::string text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// Little-endian access to a run of bytes.
inline std::uint16_t GetU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <std::size_t Size>
class Record {
 public:
  static constexpr std::size_t kSize = Size;

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return Size; }
  void Clear() { bytes_.fill(0); }
  bool operator==(const Record&) const = default;

  std::uint8_t U8(std::size_t offset) const { return bytes_.at(offset); }
  std::uint16_t U16(std::size_t offset) const { return GetU16(At(offset, 2)); }
  std::uint32_t U32(std::size_t offset) const { return GetU32(At(offset, 4)); }
  std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  bool Bit(std::size_t offset, int bit) const { return (U8(offset) >> bit) & 1; }

  void SetU8(std::size_t offset, std::uint8_t v) { bytes_.at(offset) = v; }
  void SetU16(std::size_t offset, std::uint16_t v) { PutU16(At(offset, 2), v); }
  void SetU32(std::size_t offset, std::uint32_t v) { PutU32(At(offset, 4), v); }
  void SetI32(std::size_t offset, std::int32_t v) { SetU32(offset, static_cast<std::uint32_t>(v)); }
  void SetBit(std::size_t offset, int bit, bool on) {
    auto mask = static_cast<std::uint8_t>(1u << bit);
    bytes_.at(offset) = static_cast<std::uint8_t>(on ? (U8(offset) | mask) : (U8(offset) & ~mask));
  }

  // The counted string at offset, read by its length byte (at most 255
  // characters, and never past the end of the record).
  std::string Text(std::size_t offset) const {
    std::size_t length = U8(offset);
    length = std::min(length, Size - offset - 1);
    return std::string(reinterpret_cast<const char*>(bytes_.data() + offset + 1), length);
  }
  // Stores a text as a counted string of the given capacity: its first
  // `capacity` characters are kept; the bytes behind the text are untouched.
  void SetText(std::size_t offset, std::size_t capacity, std::string_view text) {
    std::size_t length = std::min(text.size(), capacity);
    At(offset, capacity + 1);
    bytes_[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.data(), length, bytes_.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
  }
  void CopyBytes(std::size_t offset, const std::uint8_t* from, std::size_t count) {
    std::copy_n(from, count, At(offset, count));
  }

 private:
  std::uint8_t* At(std::size_t offset, std::size_t width) {
    if (offset + width > Size) throw std::out_of_range("record field out of range");
    return bytes_.data() + offset;
  }
  const std::uint8_t* At(std::size_t offset, std::size_t width) const {
    if (offset + width > Size) throw std::out_of_range("record field out of range");
    return bytes_.data() + offset;
  }

  std::array<std::uint8_t, Size> bytes_{};
};

}  // namespace korva
