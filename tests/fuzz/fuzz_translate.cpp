// The MCI and colour code translations of arbitrary texts and buffers,
// compared with a plain reading of the rules written here once more.
//
// Input: 200 bytes of colour scheme entries (zero where the input is
// shorter), then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "displaycode/mci_table.h"
#include "displaycode/scheme.h"
#include "displaycode/translate.h"
#include "fuzz_support.h"
#include "platform/host/text.h"

namespace {

using korva::fuzz::Check;

constexpr std::size_t kLimit = 255;

// Appends to a text that keeps at most 255 characters.
void Append(std::string& out, std::string_view more, bool capped) {
  for (char c : more) {
    if (!capped || out.size() < kLimit) out += c;
  }
}

std::string Code(std::string_view two) {
  for (const korva::MciCodePair& row : korva::MciCodeTable) {
    if (row.renegade == two) return std::string(row.telegard);
  }
  return std::string(two);
}

// The one-code step at the "%" at p (0-based) of `text`: what it appends,
// and the characters it consumes.
std::size_t MciStep(std::string_view text, std::size_t p, std::string& out, bool capped) {
  std::size_t consumed = 3;
  if (p + 5 < text.size() && text[p + 3] == '#') {
    consumed = 6;
    std::int32_t number = korva::TextToNumber(text.substr(p + 4, 2));
    if (number >= 1 && number <= 99) {
      Append(out, "~EL", capped);
      Append(
          out,
          std::string{static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)},
          capped);
    }
  }
  Append(out, "~" + Code(text.substr(p + 1, 2)), capped);
  return consumed;
}

std::string ColourCode(char digit, const korva::ColourScheme& scheme) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint8_t attribute =
      scheme.U8At(korva::ColourScheme::kColoursOffset + static_cast<std::size_t>(digit - '0'));
  return {'`', kHex[attribute >> 4], kHex[attribute & 15]};
}

bool IsMci(std::string_view text, std::size_t p) {
  return text[p] == '%' && p + 2 < text.size();
}
bool IsColour(std::string_view text, std::size_t p) {
  return text[p] == '^' && p + 1 < text.size() && text[p + 1] >= '0' && text[p + 1] <= '9';
}

std::string Mci(std::string_view text) {
  std::string out;
  for (std::size_t p = 0; p < text.size();) {
    if (IsMci(text, p)) {
      p += MciStep(text, p, out, true);
    } else {
      Append(out, text.substr(p, 1), true);
      ++p;
    }
  }
  return out;
}

std::string Colours(std::string_view text, const korva::ColourScheme& scheme) {
  std::string out;
  for (std::size_t p = 0; p < text.size();) {
    if (IsColour(text, p)) {
      Append(out, ColourCode(text[p + 1], scheme), true);
      p += 2;
    } else {
      Append(out, text.substr(p, 1), true);
      ++p;
    }
  }
  return out;
}

// korvamci's pass over a whole file: no length limit, one pass for both.
std::string Buffer(std::string_view text, const korva::ColourScheme& scheme) {
  std::string out;
  for (std::size_t p = 0; p < text.size();) {
    if (IsMci(text, p)) {
      p += MciStep(text, p, out, false);
    } else if (IsColour(text, p)) {
      out += ColourCode(text[p + 1], scheme);
      p += 2;
    } else {
      out += text[p];
      ++p;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  fuzz::Input input(data, size);
  ColourScheme scheme;
  for (int v = 0; v < ColourScheme::kColourCount; ++v) {
    scheme.SetU8At(ColourScheme::kColoursOffset + static_cast<std::size_t>(v), input.Byte());
  }
  const std::string buffer = input.Rest();
  // The text functions take counted strings: at most 255 characters.
  const std::string text = buffer.substr(0, kLimit);

  const std::string mci = TranslateMciCodes(text);
  Check(mci == Mci(text), "MCI codes translated as the rules say");
  const std::string colours = TranslateColourCodes(text, scheme);
  Check(colours == Colours(text, scheme), "colour codes translated as the rules say");
  Check(TranslateDisplayCodes(text, scheme) == Colours(Mci(text), scheme),
        "display codes: the MCI codes, then the colour codes");
  const std::string whole = TranslateDisplayBuffer(buffer, scheme);
  Check(whole == Buffer(buffer, scheme), "a whole buffer translated in one pass");
  Check(whole.size() <= 3 * buffer.size(), "a code grows by at most two characters in three");
  Check(text.find_first_of("%^") != std::string::npos || (mci == text && colours == text),
        "a text without codes stays as it is");
  // The colour look-up of every number a record can hold.
  for (int v = -1; v <= 256; ++v) {
    std::uint8_t c = scheme.colour(v);
    Check(v < 0 || v >= ColourScheme::kColourCount
              ? c == 7
              : c == scheme.U8At(ColourScheme::kColoursOffset + static_cast<std::size_t>(v)),
          "scheme entries inside the table; light grey outside it");
  }
  return 0;
}
