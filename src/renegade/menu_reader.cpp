#include "renegade/menu_reader.h"

#include <algorithm>
#include <utility>

#include "platform/host/error.h"

namespace korva {

namespace {

constexpr char kEndOfFileMark = 26;
constexpr char kCr = 13;
constexpr char kLf = 10;
// The run-time library's code for a text that is not a number.
constexpr int kInvalidNumericFormat = 106;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

MenuReader::MenuReader(std::string content, std::string name)
    : content_(std::move(content)), name_(std::move(name)) {
  std::size_t mark = content_.find(kEndOfFileMark);
  if (mark != std::string::npos) content_.resize(mark);
}

std::string_view MenuReader::NextLine() {
  // A line ends with CR LF as Renegade writes it. A lone CR or a lone LF ends
  // a line too, so a menu saved by a Unix editor reads line by line instead
  // of as one long line.
  std::string_view rest = std::string_view(content_).substr(std::min(position_, content_.size()));
  std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
  std::string_view line = rest.substr(0, end);
  position_ += end;
  if (end < rest.size()) {
    ++position_;  // the CR or LF
    if (rest[end] == kCr && end + 1 < rest.size() && rest[end + 1] == kLf) ++position_;
  }
  ++line_;
  return line;
}

std::string MenuReader::ReadText(std::size_t width) {
  return std::string(NextLine().substr(0, width));
}

std::int32_t MenuReader::ReadNumber() {
  std::string_view line = NextLine();
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  // An empty number line reads as 0 and takes only its own line, so the lines
  // after it keep their places; reading on into the next line for a number
  // would shift every later item of the menu.
  if (at == line.size()) return 0;
  bool negative = false;
  if (line[at] == '-' || line[at] == '+') {
    negative = line[at] == '-';
    ++at;
  }
  if (at == line.size() || !IsDigit(line[at])) {
    RaiseRuntimeError(kInvalidNumericFormat, "reading " + name_ + " line " + std::to_string(line_) +
                                                 ": \"" + std::string(line) + "\" is not a number");
  }
  // The value is kept modulo 2^32: its fields take the low 8 bits, which this
  // keeps exact however many digits the line holds.
  std::uint32_t value = 0;
  for (; at < line.size() && IsDigit(line[at]); ++at) {
    value = value * 10u + static_cast<std::uint32_t>(line[at] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace korva
