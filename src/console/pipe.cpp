/*
 * Writes text to the screen model while turning pipe codes into changes of its attribute byte.
 * WritePipe picks the parser by the console's dialect and asks for one unforced show after the
 * whole text. The attribute lives in the screen, so a colour set in one call still holds in the
 * next.
 */
#include "console/pipe.h"

#include <cstdint>

#include "platform/host/text.h"

namespace korva {

namespace {

// korva: "|" and two characters whose TextToNumber value v is above 0.
// 1-15 set the foreground, 16-31 the background and blink, 32 up nothing.
void WritePipeKorva(Screen& screen, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '|') {
      // Near the end of the text substr gives fewer than two characters rather than failing. A
      // value of 0 is no code here: the bar and what follows are written as text.
      std::int32_t v = TextToNumber(text.substr(i + 1, 2));
      if (v > 0) {
        if (v <= 15) {
          screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0xf0) | v);
        } else if (v <= 31) {
          // Values from 24 reach bit 7, the blink bit: 25 gives 9 << 4 = 0x90, blink on background
          // 1.
          screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x0f) | ((v - 16) << 4));
        }
        i += 3;
        continue;
      }
    }
    screen.Put(static_cast<std::uint8_t>(text[i]));
    ++i;
  }
}

bool IsDigit(char c, char highest) {
  return c >= '0' && c <= highest;
}

// korvamci: "|" then a digit 0-2 and a digit 0-9. 0-15 set the foreground and
// clear blink, 16-23 the background, 24-29 nothing.
void WritePipeKorvaMci(Screen& screen, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '|' && i + 2 < text.size() && IsDigit(text[i + 1], '2') &&
        IsDigit(text[i + 2], '9')) {
      int v = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      if (v <= 15) {
        // The mask 0x70 drops the old blink bit: 0x9f with "|07" becomes 0x17.
        screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x70) | v);
      } else if (v <= 23) {
        // The mask 0x8f keeps blink and foreground: 0x87 with "|17" becomes 0x97.
        screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x8f) | ((v - 16) << 4));
      }
      i += 3;
      continue;
    }
    screen.Put(static_cast<std::uint8_t>(text[i]));
    ++i;
  }
}

}  // namespace

void WritePipe(Console& console, std::string_view text) {
  if (console.dialect() == PipeDialect::kKorva) {
    WritePipeKorva(console.screen(), text);
  } else {
    WritePipeKorvaMci(console.screen(), text);
  }
  console.Present();
}

void WritePipeAt(Console& console, int column, int row, std::string_view text) {
  console.screen().GotoXY(column, row);
  WritePipe(console, text);
}

void WritePlain(Console& console, std::string_view text) {
  console.screen().Put(text);
  console.Present();
}

void ClearWindow(Console& console) {
  console.screen().ClearWindow();
  console.Present();
}

}  // namespace korva
