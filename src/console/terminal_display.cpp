#include "console/terminal_display.h"

#include "console/cp437.h"
#include "platform/clock.h"

namespace korva {

void TerminalDisplay::Show(const Screen& screen) {
  if (terminal_.output_is_terminal()) terminal_.Write(renderer_.Frame(screen));
}

void TerminalDisplay::Tone() {
  if (terminal_.output_is_terminal()) terminal_.Write("\a");
  WaitMilliseconds(30);
}

void TerminalDisplay::Finish(const Screen& screen) {
  if (terminal_.output_is_terminal()) {
    terminal_.Write(renderer_.Frame(screen));
  } else {
    terminal_.Write(ScreenAsText(screen));
  }
}

std::string ScreenAsText(const Screen& screen) {
  std::string out;
  int last = Screen::kRows;
  auto blank = [&](int row) {
    return screen.RowText(row).find_first_not_of(' ') == std::string::npos;
  };
  while (last > 1 && blank(last)) --last;
  for (int row = 1; row <= last; ++row) {
    std::string text = screen.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    for (char c : text) out += Cp437ToUtf8(static_cast<std::uint8_t>(c));
    out += '\n';
  }
  return out;
}

}  // namespace korva
