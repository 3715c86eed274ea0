// The display on the host terminal: the renderer's frames written out, or,
// on a terminal that cannot move its cursor, the plain-text form of the
// screens line by line, each prompt written as it waits for its key.
#pragma once

#include <string>

#include "console/console.h"
#include "console/renderer.h"
#include "platform/terminal/terminal.h"

namespace korva {

class TerminalDisplay : public Display {
 public:
  // `colour` false: the screens without colour attributes.
  explicit TerminalDisplay(HostTerminal& terminal, bool colour = true)
      : terminal_(terminal),
        renderer_(terminal.capabilities(), colour, terminal.utf8()),
        lines_(terminal.output_is_terminal() && !terminal.addressable()) {}
  // When the terminal logs (standard output is no terminal, or --log), what
  // leaves the screen model becomes the log; on a terminal that shows only
  // lines, it is what the terminal shows.
  void KeepLog(Screen& screen);
  void Show(const Screen& screen) override;
  void BeforeKey(Screen& screen) override;
  void Tone() override;
  // While a key is awaited: after a resize of the terminal (or a Ctrl-Z and
  // fg), the whole screen is drawn again from the model (or, below 80 x 25,
  // a one-line notice until it is large enough).
  void Refresh(const Screen& screen);
  // The screen is not shown (the terminal is too small): keys wait.
  bool Hidden() const { return too_small_; }
  // After the program's last screen: the final frame, then the cursor left
  // below the program's output (as it stands on the screen model), and the
  // rest of the log.
  void Finish(Screen& screen);
  // The screens are written as lines (TERM=dumb and the like).
  bool lines() const { return lines_; }

 private:
  // After a resize (or while the terminal is too small): false while it is
  // below 80 x 25, with the notice shown; true when the screen can be drawn,
  // the next frame then drawing it whole.
  bool Drawable(bool resized);
  void WriteLog();

  HostTerminal& terminal_;
  Renderer renderer_;
  bool lines_ = false;
  std::string transcript_;
  bool too_small_ = false;
};

}  // namespace korva
