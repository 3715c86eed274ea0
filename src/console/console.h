// The console of both programs: the screen model, the keyboard, and the
// display that shows the model on the terminal (none in tests).
#pragma once

#include <cstdint>
#include <memory>

#include "console/screen.h"
#include "platform/terminal/keyboard.h"

namespace korva {

// Where the screen model is shown.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Show(const Screen& screen) = 0;
  // Before the program waits for a key (a display of lines writes the prompt).
  virtual void BeforeKey(Screen&) {}
  // The speaker's tone (a 300 Hz tone for 30 ms on the PC).
  virtual void Tone() = 0;
};

// The two forms of the pipe-code writer: korva's and korvamci's.
enum class PipeDialect { kKorva, kKorvaMci };

// Cursor shapes of the video BIOS.
enum CursorShape : std::uint8_t {
  kCursorVisible = 0,
  kCursorHidden = 1,
  kCursorUnderline = 2,
  kCursorHalfBlock = 3,
  kCursorFullBlock = 4,
};

class Console {
 public:
  explicit Console(Keyboard& keyboard, Display* display = nullptr,
                   PipeDialect dialect = PipeDialect::kKorva)
      : keyboard_(keyboard), display_(display), dialect_(dialect) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  PipeDialect dialect() const { return dialect_; }

  // Keys: the screen is brought up to date before the program waits.
  char ReadKey();
  // The seconds spent so far waiting in ReadKey for a key to come: the time
  // at the prompts, which the report's stage times leave out.
  double waited_seconds() const { return waited_seconds_; }
  bool KeyPressed() { return keyboard_.KeyPressed(); }
  void FlushKeyboard() { keyboard_.Flush(); }
  // True when the keys are typed as they are asked for (Keyboard::Typed).
  bool KeysTyped() const { return keyboard_.Typed(); }

  // Shows the screen model now, or (when not forced) at most every 20 ms.
  void Present(bool force = false);
  // The error tone.
  void Beep();

 private:
  Screen screen_;
  Keyboard& keyboard_;
  Display* display_;
  PipeDialect dialect_;
  std::uint64_t shown_version_ = ~0ull;
  std::int64_t last_show_ms_ = 0;
  double waited_seconds_ = 0;
};

// Sets the cursor's scan lines as the video BIOS would (colour text modes).
void SetCursorShape(Console& console, CursorShape shape);

}  // namespace korva
