// Record layouts: a field of a fixed-size record named once, with where it
// starts and how many bytes it takes. A layout header names each field of
// its record as a constant of this type, with a line saying what it holds,
// and ties the fields to the record's size with FieldsLaidOut:
//
//     inline constexpr Field kStreet = TextField(135, 30);  // street address
//
// The record accessors and the copy tables take the offset and the width
// from the field, so a number is written in one place only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/record.h"

namespace korva {

struct Field {
  std::uint16_t offset = 0;
  std::uint16_t size = 0;  // in bytes

  // The characters a counted string field holds: its bytes less the length byte.
  constexpr std::uint16_t capacity() const { return static_cast<std::uint16_t>(size - 1); }
  // The first byte after the field.
  constexpr std::size_t end() const { return std::size_t{offset} + size; }
};

constexpr Field ByteField(std::uint16_t offset) {
  return {offset, 1};
}
constexpr Field WordField(std::uint16_t offset) {
  return {offset, 2};
}
constexpr Field LongField(std::uint16_t offset) {
  return {offset, 4};
}
// A counted string of `capacity` characters: capacity + 1 bytes.
constexpr Field TextField(std::uint16_t offset, std::uint16_t capacity) {
  return {offset, static_cast<std::uint16_t>(capacity + 1)};
}
// A counted string that its record declares `capacity` characters long but
// that is read by its length byte as it stands, as far as the next field
// (at `next`): it takes every byte up to there.
constexpr Field TextFieldToNext(std::uint16_t offset, std::uint16_t capacity, std::uint16_t next) {
  if (next <= offset || capacity + 1 > next - offset) {
    throw "the declared text does not fit before the next field";
  }
  return {offset, static_cast<std::uint16_t>(next - offset)};
}
// `count` bytes: a table, a gap, bytes copied as they stand.
constexpr Field BytesField(std::uint16_t offset, std::uint16_t count) {
  return {offset, count};
}

// True when the fields, listed in the order of their offsets, follow one
// another without overlapping and all lie inside a record of `size` bytes.
template <std::size_t N>
constexpr bool FieldsLaidOut(const Field (&fields)[N], std::size_t size) {
  std::size_t end = 0;
  for (const Field& field : fields) {
    if (field.size == 0 || field.offset < end) return false;
    end = field.end();
  }
  return end <= size;
}

// True when the byte at `offset` lies inside one of the fields.
template <std::size_t N>
constexpr bool InsideAField(const Field (&fields)[N], std::size_t offset) {
  for (const Field& field : fields) {
    if (offset >= field.offset && offset < field.end()) return true;
  }
  return false;
}

// The text of a counted-string field, at most its capacity (and never past
// the end of the record).
template <std::size_t N>
std::string FieldText(const Record<N>& record, Field field) {
  return record.TextAt(field.offset).substr(0, field.capacity());
}

}  // namespace korva
