// Reading and setting the named fields of a record layout in tests: a text
// at its field's capacity, a number of its field's width, bytes in hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/layout.h"
#include "records/record.h"

namespace korva::testing {

template <std::size_t N>
void SetField(Record<N>& record, Field field, std::string_view text) {
  record.SetTextAt(field.offset, field.capacity(), text);
}
// A number into a field of 1, 2 or 4 bytes, kept to its width.
template <std::size_t N>
void SetField(Record<N>& record, Field field, std::uint64_t value) {
  switch (field.size) {
    case 1:
      record.SetU8At(field.offset, static_cast<std::uint8_t>(value));
      break;
    case 2:
      record.SetU16At(field.offset, static_cast<std::uint16_t>(value));
      break;
    default:
      record.SetU32At(field.offset, static_cast<std::uint32_t>(value));
      break;
  }
}

template <std::size_t N>
std::string TextIn(const Record<N>& record, Field field) {
  return FieldText(record, field);
}
template <std::size_t N>
std::uint64_t NumberIn(const Record<N>& record, Field field) {
  switch (field.size) {
    case 1:
      return record.U8At(field.offset);
    case 2:
      return record.U16At(field.offset);
    default:
      return record.U32At(field.offset);
  }
}
template <std::size_t N>
std::int32_t SignedIn(const Record<N>& record, Field field) {
  return record.I32At(field.offset);
}
template <std::size_t N>
std::string HexIn(const Record<N>& record, Field field) {
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < field.size; ++i) {
    const std::uint8_t byte = record.U8At(field.offset + i);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace korva::testing
