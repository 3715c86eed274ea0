#include "displaycode/display_check.h"

#include <algorithm>
#include <cstdint>

#include "displaycode/mci_table.h"
#include "displaycode/translate.h"
#include "platform/host/text.h"

namespace korva {

namespace {

constexpr char kEscape = '\x1b';

bool InTable(std::string_view code) {
  return std::any_of(MciCodeTable.begin(), MciCodeTable.end(),
                     [&](const MciCodePair& row) { return row.renegade == code; });
}

bool Between(char c, int low, int high) {
  const int byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

// A warning at a byte offset, before its line and column are known.
struct Found {
  std::size_t offset = 0;
  DisplayWarning::Reason reason = DisplayWarning::kUnknownCode;
  std::string code;
};

// The ANSI escape sequences of the content as an ANSI-BBS terminal reads
// them: a control sequence is ESC "[", parameter bytes (0x30 to 0x3F),
// intermediate bytes (0x20 to 0x2F) and one final byte (0x40 to 0x7E); any
// other ESC is followed by one byte of 0x30 to 0x7E. `inside` receives each
// control sequence as the offsets from its "[" to its final byte; an ESC that
// starts nothing complete is an unfinished sequence.
struct Span {
  std::size_t first = 0;
  std::size_t last = 0;
};
void ScanEscapes(std::string_view content, std::vector<Span>& inside, std::vector<Found>& found) {
  const std::size_t n = content.size();
  std::size_t at = 0;
  while (at < n) {
    if (content[at] != kEscape) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    std::size_t next = at + 1;
    if (next < n && content[next] == '[') {
      ++next;
      while (next < n && Between(content[next], 0x30, 0x3f)) ++next;
      while (next < n && Between(content[next], 0x20, 0x2f)) ++next;
      if (next < n && Between(content[next], 0x40, 0x7e)) {
        inside.push_back(Span{start + 1, next});
        at = next + 1;
        continue;
      }
    } else if (next < n && Between(content[next], 0x30, 0x7e)) {
      at = next + 1;
      continue;
    }
    found.push_back(Found{start, DisplayWarning::kUnfinishedEscape, {}});
    at = std::max(next, start + 1);  // the byte that broke it starts afresh
  }
}

}  // namespace

std::string DisplayWarning::Text() const {
  // A code's control bytes (a line end taken as its two characters) as hex.
  std::string shown;
  for (char c : code) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      shown += '<';
      shown += HexDigit(static_cast<std::uint8_t>(byte >> 4));
      shown += HexDigit(static_cast<std::uint8_t>(byte & 0x0f));
      shown += '>';
    } else {
      shown += c;
    }
  }
  std::string where = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
  switch (reason) {
    case kUnknownCode:
      return where + shown + " is no MCI code; it becomes ~" + shown.substr(1);
    case kLiteralPercent:
      return where + "\"" + shown + "\" looks like text; the % becomes ~";
    case kCaretInEscape:
      return where + "a colour code inside an ANSI escape sequence";
    case kTooLong:
      return where + "past 32,767 bytes, more than DOS KORVAMCI held";
    case kUnfinishedEscape:
      return where + "an unfinished ANSI escape sequence";
    case kNulByte:
      return where + "a NUL byte: binary, not a display file";
    case kLooksDifferent:
      return "looks different: Telegard draws the screen otherwise from row " +
             std::to_string(line) + ", column " + std::to_string(column);
  }
  return where;
}

DisplayFileCheck CheckDisplayFile(std::string_view content) {
  DisplayFileCheck check;
  std::vector<Span> inside;
  std::vector<Found> found;
  ScanEscapes(content, inside, found);
  if (auto nul = content.find('\0'); nul != std::string_view::npos) {
    found.push_back(Found{nul, DisplayWarning::kNulByte, {}});
  }

  // The codes, taken as the translation takes them.
  const std::size_t n = content.size();
  std::size_t at = 0;
  std::size_t out = 0;  // the converted size so far
  std::size_t span = 0;
  bool too_long = false;
  std::string scratch;
  while (at < n) {
    const std::size_t start = at;
    if (content[at] == '%' && at + 2 < n) {
      scratch.clear();
      at += TranslateMciCode(content, at, scratch);
      out += scratch.size();
      ++check.mci_codes;
      const std::string code(content.substr(start, 3));
      const char first = code[1];
      if (first == ' ' || first == '\t' || first == '\r' || first == '\n' ||
          Between(first, '0', '9')) {
        found.push_back(Found{start, DisplayWarning::kLiteralPercent, code});
      } else if (!InTable(code.substr(1))) {
        found.push_back(Found{start, DisplayWarning::kUnknownCode, code});
      }
    } else if (content[at] == '^' && at + 1 < n && Between(content[at + 1], '0', '9')) {
      at += 2;
      out += 3;
      ++check.colour_codes;
      while (span < inside.size() && inside[span].last < start) ++span;
      if (span < inside.size() && inside[span].first <= start) {
        found.push_back(Found{start, DisplayWarning::kCaretInEscape, {}});
      }
    } else {
      ++at;
      ++out;
    }
    if (!too_long && (at > kDisplayBufferSize || out > kDisplayBufferSize)) {
      too_long = true;
      found.push_back(Found{std::min(start, kDisplayBufferSize), DisplayWarning::kTooLong, {}});
    }
  }
  check.converted_size = out;

  // Lines and columns, in the order of the file.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.offset < b.offset; });
  std::size_t line = 1;
  std::size_t line_start = 0;
  std::size_t counted = 0;  // the offset up to which line feeds are counted
  for (Found& f : found) {
    for (; counted < f.offset; ++counted) {
      if (content[counted] == '\n') {
        ++line;
        line_start = counted + 1;
      }
    }
    check.warnings.push_back(
        DisplayWarning{f.reason, line, f.offset - line_start + 1, std::move(f.code)});
  }
  return check;
}

}  // namespace korva
