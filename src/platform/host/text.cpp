/*
 * Converts between strings and fixed-size byte fields, numbers and path names. The functions keep
 * no state and return their results by value; StringToField alone writes into memory of the
 * caller. Case mapping rests on UpperChar and LowerChar, and the hexadecimal reader uses it too.
 * The padding functions pass what they build through CapText, so that it fits a counted string.
 * FileBaseName and FileExtension both start from NamePart and so split the same name at the same
 * dot.
 */
#include "platform/host/text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace korva {

// The field gets no terminator when the text fills it: "ABCDE" at width 4 becomes ABCD, while "AB"
// with fill 0 becomes A, B, 0, 0.
void StringToField(std::string_view text, std::uint8_t* field, std::uint8_t width, char fill) {
  std::size_t count = std::min<std::size_t>(text.size(), width);
  if (count > 0) std::memcpy(field, text.data(), count);  // an empty view may have no data
  std::memset(field + count, static_cast<unsigned char>(fill), width - count);
}

std::string FieldToString(const std::uint8_t* field, std::uint8_t limit, std::uint8_t max_length) {
  std::size_t length = limit;
  for (std::size_t i = 0; i < limit; ++i) {
    if (field[i] == 0) {
      length = i;
      break;
    }
  }
  length = std::min<std::size_t>(length, max_length);
  return std::string(reinterpret_cast<const char*>(field), length);
}

// Only ASCII letters change, whatever the locale; bytes from 128 up pass through.
char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), UpperChar);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerChar);
  return out;
}

std::string ProperCase(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = (i == 0 || out[i - 1] == ' ') ? UpperChar(out[i]) : LowerChar(out[i]);
  }
  return out;
}

std::string NumberToText(std::int32_t number) {
  return std::to_string(number);
}

std::int32_t TextToNumber(std::string_view text) {
  // Valid text such as "-1" or "$FFFFFFFF" gives -1 too, so the result alone does not show whether
  // the text was a number.
  constexpr std::int32_t kInvalid = -1;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size() || text.size() - i > 8) return kInvalid;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
      char c = UpperChar(text[i]);
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (digit < 0) return kInvalid;
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // Unsigned subtraction wraps: "-$1" becomes 0xFFFFFFFF, which is -1 when signed.
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
  }
  if (i == text.size()) return kInvalid;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return kInvalid;
    value = value * 10 + (text[i] - '0');
    // The bound is 2147483648, one above the largest result, because the sign is applied later and
    // "-2147483648" must pass. Testing after each digit also keeps the 64-bit value from
    // overflowing.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return kInvalid;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return kInvalid;
  return static_cast<std::int32_t>(value);
}

std::string PadRight(std::string_view text, char fill, std::int16_t width) {
  if (width <= 0) return {};
  auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return CapText(std::string(text.substr(0, w)));
  return CapText(std::string(text) + std::string(w - text.size(), fill));
}

std::string PadLeft(std::string_view text, char fill, std::int16_t width) {
  if (width <= 0) return {};
  auto w = static_cast<std::size_t>(width);
  // Text that is too long keeps its first characters: "12345" at width 3 gives "123".
  if (text.size() >= w) return CapText(std::string(text.substr(0, w)));
  return CapText(std::string(w - text.size(), fill) + std::string(text));
}

std::string ZeroPad(std::int32_t number, std::int16_t width) {
  std::string text = NumberToText(number);
  // A number longer than the width stays whole, unlike in PadLeft.
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  }
  return CapText(text);
}

char HexDigit(std::uint8_t value) {
  // 55 is 'A' - 10, so 10 gives 'A'. The value must be 0 to 15; 16 would give 'G'.
  return static_cast<char>(value < 10 ? '0' + value : value + 55);
}

std::string AddBackslash(std::string_view path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return std::string(path);
  // A host path written with "/" goes on with "/".
  const bool slashes =
      path.find('/') != std::string_view::npos && path.find('\\') == std::string_view::npos;
  return CapText(std::string(path) + (slashes ? "/" : "\\"));
}

std::string StripColourCodes(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '|' || c == '`') {
      // A code cut off by the end of the text may move i past size(), and the loop test then ends
      // the scan. "|15Hi^1!" gives "Hi!".
      i += 3;
    } else if (c == '^') {
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace {
std::string_view NamePart(std::string_view path) {
  // The cut comes before the search for a separator, so a longer path yields a name from its first
  // 79 characters.
  path = path.substr(0, 79);
  auto cut = path.find_last_of("\\:/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}
}  // namespace

std::string FileBaseName(std::string_view path) {
  std::string_view name = NamePart(path);
  // Without a dot, find gives npos and min turns that into 8.
  return std::string(name.substr(0, std::min<std::size_t>(name.find('.'), 8)));
}

std::string FileExtension(std::string_view path) {
  std::string_view name = NamePart(path);
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  // The dot is one of the four: "page.html" gives ".htm", and "archive.tar.gz" gives ".tar".
  return std::string(name.substr(dot, 4));
}

}  // namespace korva
