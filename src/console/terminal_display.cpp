/*
 * Puts the screen model on the host terminal, as drawn frames where the cursor can be moved and
 * otherwise as lines of text. Once KeepLog has attached transcript_, the screen appends to it and
 * WriteLog sends the text on and empties it. Show, Refresh and Finish all ask Drawable before they
 * draw, and too_small_ carries its answer from one call to the next. Finish belongs at the end,
 * since it detaches the transcript.
 */
#include "console/terminal_display.h"

#include "console/cp437.h"
#include "platform/host/clock.h"
#include "platform/host/interrupt.h"
#include "platform/terminal/signals.h"

namespace korva {

void TerminalDisplay::KeepLog(Screen& screen) {
  if (terminal_.logging() || lines_) screen.KeepTranscript(&transcript_);
}

bool TerminalDisplay::Drawable(bool resized) {
  if (lines_) return false;
  if (!resized && !too_small_) return true;
  const int columns = terminal_.columns(), rows = terminal_.rows();
  if (columns < Screen::kColumns || rows < Screen::kRows) {
    // Written once on becoming too small and again at each resize, so waiting for a key does not
    // repeat it.
    if (resized || !too_small_) {
      // One line, cut to the width it has.
      std::string notice = "The screen needs 80 x 25; this terminal is " + std::to_string(columns) +
                           " x " + std::to_string(rows) + ".";
      if (columns > 0 && notice.size() > static_cast<std::size_t>(columns)) notice.resize(columns);
      const TerminalCapabilities& caps = terminal_.capabilities();
      terminal_.Write(caps.normal + caps.clear + caps.hide_cursor + notice);
    }
    too_small_ = true;
    return false;
  }
  // A resize garbles what was drawn: the next frame draws everything.
  too_small_ = false;
  renderer_.Invalidate();
  return true;
}

void TerminalDisplay::Show(const Screen& screen) {
  WriteLog();
  if (terminal_.output_is_terminal() && Drawable(TakeResize())) {
    terminal_.Write(renderer_.Frame(screen));
  }
}

void TerminalDisplay::BeforeKey(Screen& screen) {
  if (lines_) screen.RecordPrompt();
}

void TerminalDisplay::Refresh(const Screen& screen) {
  if (!terminal_.output_is_terminal() || lines_) return;
  const bool resized = TakeResize();
  // While too small, the size is measured again even without a resize.
  if ((resized || too_small_) && Drawable(resized)) terminal_.Write(renderer_.Frame(screen));
}

void TerminalDisplay::Tone() {
  if (terminal_.output_is_terminal()) {
    const std::string& bell = terminal_.capabilities().bell;
    terminal_.Write(bell.empty() ? std::string("\a") : bell);
  }
  WaitMilliseconds(30);
}

void TerminalDisplay::Finish(Screen& screen) {
  if (terminal_.output_is_terminal() && Drawable(TakeResize())) {
    terminal_.Write(renderer_.Frame(screen));
  }
  if (terminal_.logging() || lines_) {
    // The rest must be recorded before WriteLog sends it; the screen's pointer into this object is
    // dropped last.
    screen.RecordRest();
    WriteLog();
    screen.KeepTranscript(nullptr);
  }
}

void TerminalDisplay::WriteLog() {
  if (transcript_.empty()) return;
  if (lines_) {
    // What a terminal of lines shows, in the locale's characters.
    std::string shown;
    for (char c : transcript_) {
      shown += c == '\n' ? std::string_view("\n")
                         : Cp437Glyph(static_cast<std::uint8_t>(c), terminal_.utf8());
    }
    terminal_.Write(shown);
  }
  if (terminal_.logging()) {
    std::string text;
    // The log is UTF-8 whatever the terminal's locale; the line feed is kept apart because code
    // page 437 has a glyph for byte 10.
    for (char c : transcript_) text += c == '\n' ? "\n" : Cp437ToUtf8(static_cast<std::uint8_t>(c));
    terminal_.WriteLog(text);
  }
  transcript_.clear();
}

}  // namespace korva
