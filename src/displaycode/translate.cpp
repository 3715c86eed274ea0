#include "displaycode/translate.h"

#include <cstdint>

#include "displaycode/mci_table.h"
#include "platform/host/text.h"

namespace korva {

namespace {

constexpr char kBackquote = '`';

bool IsMciCode(std::string_view text, std::size_t at) {
  return text[at] == '%' && at + 2 < text.size();
}

bool IsColourCode(std::string_view text, std::size_t at) {
  return text[at] == '^' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9';
}

// The whole text with its codes translated (`is_code` finds them, `step`
// appends their translation and says how many characters it took), no limit.
template <typename IsCode, typename Step>
std::string Scan(std::string_view text, IsCode is_code, Step step) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_code(text, at)) {
      at += step(text, at, out);
    } else {
      out += text[at];
      ++at;
    }
  }
  return out;
}

std::size_t ColourStep(std::string_view text, std::size_t at, std::string& out,
                       const ColourScheme& scheme) {
  out += SchemeColourCode(text[at + 1], scheme);
  return 2;
}

}  // namespace

std::string_view LookupMciCode(std::string_view code) {
  for (const MciCodePair& row : MciCodeTable) {
    if (row.renegade == code) return row.telegard;
  }
  return code;
}

std::size_t TranslateMciCode(std::string_view text, std::size_t at, std::string& out) {
  // A number suffix: "#" and two characters behind the code, read as a number
  // (leading blanks allowed); only 1 to 99 becomes a "~ELnn" code, but the
  // "#" form is consumed whatever its number.
  const bool has_suffix = at + 5 < text.size() && text[at + 3] == '#';
  if (has_suffix) {
    std::int32_t number = TextToNumber(text.substr(at + 4, 2));
    if (number >= 1 && number <= 99) {
      out += "~EL";
      out += ZeroPad(number, 2);
    }
  }
  out += '~';
  out += LookupMciCode(text.substr(at + 1, 2));
  return has_suffix ? 6 : 3;
}

std::string TranslateMciCodes(std::string_view text) {
  // Cutting the finished text is the same as dropping each append beyond 255.
  return CapText(Scan(text, IsMciCode, TranslateMciCode));
}

std::string SchemeColourCode(char digit, const ColourScheme& scheme) {
  std::uint8_t attribute = scheme.colour(digit - '0');
  return {kBackquote, HexDigit(static_cast<std::uint8_t>(attribute >> 4)),
          HexDigit(static_cast<std::uint8_t>(attribute & 0x0f))};
}

std::string TranslateColourCodes(std::string_view text, const ColourScheme& scheme) {
  return CapText(
      Scan(text, IsColourCode, [&](std::string_view t, std::size_t at, std::string& out) {
        return ColourStep(t, at, out, scheme);
      }));
}

std::string TranslateDisplayCodes(std::string_view text, const ColourScheme& scheme) {
  return TranslateColourCodes(TranslateMciCodes(text), scheme);
}

std::string TranslateDisplayBuffer(std::string_view buffer, const ColourScheme& scheme) {
  auto is_code = [](std::string_view t, std::size_t at) {
    return IsMciCode(t, at) || IsColourCode(t, at);
  };
  return Scan(buffer, is_code, [&](std::string_view t, std::size_t at, std::string& out) {
    return IsMciCode(t, at) ? TranslateMciCode(t, at, out) : ColourStep(t, at, out, scheme);
  });
}

}  // namespace korva
