/*
 * Renders FidoNet addresses as text and translates format-neutral message attributes into a
 * format's own bits by table.
 */
#include "msgbase/message_writer.h"

#include <array>
#include <charconv>

namespace korva {

std::size_t FormatAddress(const FidoAddress& address, std::span<char, 24> out) {
  char* at = out.data();
  char* end = out.data() + out.size();
  const std::uint16_t parts[] = {address.zone, address.net, address.node, address.point};
  const char separators[] = {':', '/', '.'};
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) *at++ = separators[i - 1];
    // Four numbers of up to 5 digits and 3 separators make at most 23 characters, so 24 suffice;
    // no terminator is written.
    at = std::to_chars(at, end, parts[i]).ptr;
  }
  return static_cast<std::size_t>(at - out.data());
}

std::uint32_t MapAttributeBits(std::span<const AttributeBit> table, std::uint32_t attributes) {
  std::uint32_t bits = 0;
  for (const AttributeBit& row : table) {
    // An attribute without a row is dropped.
    if ((attributes & row.attribute) != 0) bits |= row.format_bit;
  }
  return bits;
}

std::string AddressText(const FidoAddress& address) {
  std::array<char, 24> text;
  return std::string(text.data(), FormatAddress(address, text));
}

}  // namespace korva
