/*
 * Ties the screen model to the keyboard and an optional display. Writers change the model and call
 * Present, which drops updates that come too soon; ReadKey forces one, so what was held back is
 * visible before the wait.
 */
#include "console/console.h"

#include <chrono>

namespace korva {

namespace {
std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

char Console::ReadKey() {
  // BeforeKey may alter the screen, so it has to come before the forced show.
  if (display_ != nullptr) display_->BeforeKey(screen_);
  Present(true);
  const auto asked = std::chrono::steady_clock::now();
  struct Counted {
    double& total;
    std::chrono::steady_clock::time_point since;
    // Also when the keys run out (InputEnded) or a signal ends the wait.
    ~Counted() {
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
  } counted{waited_seconds_, asked};
  return keyboard_.ReadKey();
}

void Console::Present(bool force) {
  if (display_ == nullptr) return;
  std::int64_t now = NowMs();
  // A skipped show is not queued: a later Present has to bring it up.
  if (!force && now - last_show_ms_ < 20) return;
  if (screen_.version() == shown_version_ && !force) return;
  display_->Show(screen_);
  shown_version_ = screen_.version();
  last_show_ms_ = now;
}

void Console::Beep() {
  screen_.Ring();
  if (display_ != nullptr) display_->Tone();
}

void SetCursorShape(Console& console, CursorShape shape) {
  CursorLines& lines = console.screen().cursor;
  switch (shape) {
    case kCursorVisible:
      // Keeping the low five bits clears the hidden bit 0x20 and leaves the shape: 0x26 becomes
      // 0x06.
      lines.start &= 0x1f;
      break;
    case kCursorHidden:
      lines.start |= 0x20;
      break;
    case kCursorUnderline:
      lines = {6, 7};
      break;
    case kCursorHalfBlock:
      lines = {4, 7};
      break;
    case kCursorFullBlock:
      lines = {0, 7};
      break;
  }
}

}  // namespace korva
