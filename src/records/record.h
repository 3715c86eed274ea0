// Fixed-size byte records: the packed, little-endian records of the Renegade
// and Telegard data files. Fields are addressed by byte offset; text fields
// are Pascal strings (a length byte, then up to N characters); integers are
// read and written through the little-endian field types of records/endian.h.
//
// A field can never be reached outside its record:
//  - A constant offset (a named field, a literal) is checked when the program
//    is compiled: `record.U16(506)` does not build when bytes 506 and 507 lie
//    outside the record, and costs no check when it runs.
//  - An offset that comes from data (a row of a copy table, a loop over
//    entries) goes through the accessors ending in At, which check it when
//    they run: one outside the record raises FieldOutsideRecordError, which
//    stops the run with the run-time error 201 (range check error), as a
//    range-checked DOS program would have stopped.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "records/endian.h"

namespace korva {

// A field of `width` bytes at `offset` that does not lie inside a record of
// `size` bytes. The records room includes nothing of the host's, so it does
// not raise the run-time error itself: this is a std::out_of_range, which
// the one way out of every stage and of each program's main
// (WithOneWayOut, platform/host/error.h) turns into the run-time error 201,
// range check error, as it does every logic error. The detail names the
// record access's own place.
class FieldOutsideRecordError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

[[noreturn]] void RaiseFieldOutsideRecord(std::size_t offset, std::size_t width, std::size_t size,
                                          std::source_location where);

// Not a constant expression: a compile-time offset check that fails calls it,
// and the build stops there.
void FieldOutsideRecord();

template <std::size_t Size>
class Record {
 public:
  static constexpr std::size_t kSize = Size;

  // A constant offset of a field `Width` bytes wide, checked against the
  // record's size when the program is compiled.
  template <std::size_t Width>
  struct FieldAt {
    consteval FieldAt(std::size_t at) : offset(at) {  // NOLINT: implicit, like the offset
      if (at > Size || Width > Size - at) FieldOutsideRecord();
    }
    std::size_t offset;
  };

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return Size; }
  void Clear() { bytes_.fill(0); }
  bool operator==(const Record&) const = default;

  // Fields at constant offsets.
  std::uint8_t U8(FieldAt<1> at) const { return bytes_[at.offset]; }
  std::uint16_t U16(FieldAt<2> at) const { return Load<std::uint16_t>(at.offset); }
  std::uint32_t U32(FieldAt<4> at) const { return Load<std::uint32_t>(at.offset); }
  std::int16_t I16(FieldAt<2> at) const { return Load<std::int16_t>(at.offset); }
  std::int32_t I32(FieldAt<4> at) const { return Load<std::int32_t>(at.offset); }
  bool Bit(FieldAt<1> at, int bit) const { return (bytes_[at.offset] >> bit) & 1; }

  void SetU8(FieldAt<1> at, std::uint8_t v) { bytes_[at.offset] = v; }
  void SetU16(FieldAt<2> at, std::uint16_t v) { Store<std::uint16_t>(at.offset, v); }
  void SetU32(FieldAt<4> at, std::uint32_t v) { Store<std::uint32_t>(at.offset, v); }
  void SetI32(FieldAt<4> at, std::int32_t v) { Store<std::int32_t>(at.offset, v); }
  void SetBit(FieldAt<1> at, int bit, bool on) { SetBitOf(at.offset, bit, on); }

  // The counted string at offset, read by its length byte (at most 255
  // characters, and never past the end of the record).
  std::string Text(FieldAt<1> at) const { return TextOf(at.offset); }
  // Stores a text as a counted string of the given capacity: its first
  // `capacity` characters are kept; the bytes behind the text are untouched.
  // A capacity that reaches past the record is the run-time error 201.
  void SetText(FieldAt<1> at, std::size_t capacity, std::string_view text,
               std::source_location where = std::source_location::current()) {
    SetTextAt(at.offset, capacity, text, where);
  }

  // `count` bytes from `from` into the record at offset; a count that
  // reaches past the record is the run-time error 201.
  void CopyBytes(FieldAt<1> at, const std::uint8_t* from, std::size_t count,
                 std::source_location where = std::source_location::current()) {
    CopyBytesAt(at.offset, from, count, where);
  }

  // Fields at offsets from data, checked when they are reached (error 201).
  using Where = std::source_location;
  std::uint8_t U8At(std::size_t offset, Where where = Where::current()) const {
    Check(offset, 1, where);
    return bytes_[offset];
  }
  std::uint16_t U16At(std::size_t offset, Where where = Where::current()) const {
    Check(offset, 2, where);
    return Load<std::uint16_t>(offset);
  }
  std::uint32_t U32At(std::size_t offset, Where where = Where::current()) const {
    Check(offset, 4, where);
    return Load<std::uint32_t>(offset);
  }
  std::int32_t I32At(std::size_t offset, Where where = Where::current()) const {
    Check(offset, 4, where);
    return Load<std::int32_t>(offset);
  }
  bool BitAt(std::size_t offset, int bit, Where where = Where::current()) const {
    return (U8At(offset, where) >> bit) & 1;
  }
  std::string TextAt(std::size_t offset, Where where = Where::current()) const {
    Check(offset, 1, where);
    return TextOf(offset);
  }
  // The `count` bytes from offset.
  const std::uint8_t* BytesAt(std::size_t offset, std::size_t count,
                              Where where = Where::current()) const {
    Check(offset, count, where);
    return bytes_.data() + offset;
  }

  void SetU8At(std::size_t offset, std::uint8_t v, Where where = Where::current()) {
    Check(offset, 1, where);
    bytes_[offset] = v;
  }
  void SetU16At(std::size_t offset, std::uint16_t v, Where where = Where::current()) {
    Check(offset, 2, where);
    Store<std::uint16_t>(offset, v);
  }
  void SetU32At(std::size_t offset, std::uint32_t v, Where where = Where::current()) {
    Check(offset, 4, where);
    Store<std::uint32_t>(offset, v);
  }
  void SetI32At(std::size_t offset, std::int32_t v, Where where = Where::current()) {
    Check(offset, 4, where);
    Store<std::int32_t>(offset, v);
  }
  void SetBitAt(std::size_t offset, int bit, bool on, Where where = Where::current()) {
    Check(offset, 1, where);
    SetBitOf(offset, bit, on);
  }
  void SetTextAt(std::size_t offset, std::size_t capacity, std::string_view text,
                 Where where = Where::current()) {
    Check(offset, capacity + 1, where);
    std::size_t length = std::min(text.size(), capacity);
    bytes_[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.data(), length, bytes_.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
  }
  // `count` bytes from `from` into the record at offset.
  void CopyBytesAt(std::size_t offset, const std::uint8_t* from, std::size_t count,
                   Where where = Where::current()) {
    Check(offset, count, where);
    std::copy_n(from, count, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  }

 private:
  static void Check(std::size_t offset, std::size_t width, Where where) {
    if (offset > Size || width > Size - offset) {
      RaiseFieldOutsideRecord(offset, width, Size, where);
    }
  }
  // The integer at a checked offset, through its little-endian field type.
  template <typename T>
  T Load(std::size_t offset) const {
    LittleEndian<T> field;
    std::memcpy(&field, bytes_.data() + offset, sizeof field);
    return field;
  }
  template <typename T>
  void Store(std::size_t offset, T value) {
    const LittleEndian<T> field = value;
    std::memcpy(bytes_.data() + offset, &field, sizeof field);
  }
  void SetBitOf(std::size_t offset, int bit, bool on) {
    auto mask = static_cast<std::uint8_t>(1u << bit);
    bytes_[offset] =
        static_cast<std::uint8_t>(on ? (bytes_[offset] | mask) : (bytes_[offset] & ~mask));
  }
  std::string TextOf(std::size_t offset) const {
    std::size_t length = std::min<std::size_t>(bytes_[offset], Size - offset - 1);
    return std::string(reinterpret_cast<const char*>(bytes_.data() + offset + 1), length);
  }

  std::array<std::uint8_t, Size> bytes_{};
};

}  // namespace korva
