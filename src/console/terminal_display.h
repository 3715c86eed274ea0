// The display on the host terminal: the renderer's frames written out.
#pragma once

#include <string>

#include "console/console.h"
#include "console/renderer.h"
#include "platform/terminal.h"

namespace korva {

class TerminalDisplay : public Display {
 public:
  // `colour` false: the screens without colour attributes.
  explicit TerminalDisplay(HostTerminal& terminal, bool colour = true)
      : terminal_(terminal), renderer_(colour) {}
  // When the terminal logs (standard output is no terminal), what leaves the
  // screen model becomes the log.
  void KeepLog(Screen& screen);
  void Show(const Screen& screen) override;
  void Tone() override;
  // While a key is awaited: after a resize of the terminal, the whole screen
  // is drawn again from the model (or, below 80 x 25, a one-line notice
  // until it is large enough).
  void Refresh(const Screen& screen);
  // After the program's last screen: the final frame, then the cursor left
  // below the program's output (as it stands on the screen model), and the
  // rest of the log.
  void Finish(Screen& screen);

 private:
  // After a resize (or while the terminal is too small): false while it is
  // below 80 x 25, with the notice shown; true when the screen can be drawn,
  // the next frame then drawing it whole.
  bool Drawable(bool resized);
  void WriteLog();

  HostTerminal& terminal_;
  Renderer renderer_;
  std::string transcript_;
  bool too_small_ = false;
};

}  // namespace korva
