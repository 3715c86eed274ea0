// Text and number routines of the run-time library: counted strings, case,
// numbers to text and back, padding, and the small path-text helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korva {

// A Pascal string, the string type of the DOS programs: at most 255
// characters of the PC character set.
using CountedString = std::string;
inline constexpr std::size_t kMaxText = 255;

// Cuts a text to the 255 characters a counted string can hold.
inline std::string CapText(std::string text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// Writes exactly `width` bytes: the text cut to `width`, then `fill` bytes.
void StringToField(std::string_view text, std::uint8_t* field, std::uint8_t width, char fill);
// The bytes before the first NUL among the first `limit` (all `limit` when
// there is none), cut to `max_length`.
std::string FieldToString(const std::uint8_t* field, std::uint8_t limit, std::uint8_t max_length);

char UpperChar(char c);
char LowerChar(char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// First character upper case; after that upper case after a space, lower case otherwise.
std::string ProperCase(std::string_view text);

std::string NumberToText(std::int32_t number);
// The whole text as a 32-bit integer: blanks, a sign, decimal digits or "$"
// and hexadecimal digits. Anything else gives -1.
std::int32_t TextToNumber(std::string_view text);

std::string PadRight(std::string_view text, char fill, std::int16_t width);
std::string PadLeft(std::string_view text, char fill, std::int16_t width);
std::string ZeroPad(std::int32_t number, std::int16_t width);

// "0" to "9", "A" to "F".
char HexDigit(std::uint8_t value);
// The path with a trailing backslash (a trailing "/" counts as one on this
// host); a path written with "/" and no backslash gets a "/" instead.
std::string AddBackslash(std::string_view path);
// Drops pipe and backquote codes (the mark and two characters) and caret codes
// (the mark and one character).
std::string StripColourCodes(std::string_view text);
// The name part of a path, at most 8 characters, and its extension, the first
// "." and what follows, at most 4 characters.
std::string FileBaseName(std::string_view path);
std::string FileExtension(std::string_view path);

}  // namespace korva
