// The display on the host terminal: the renderer's frames written out.
#pragma once

#include "console/console.h"
#include "console/renderer.h"
#include "platform/terminal.h"

namespace korva {

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(HostTerminal& terminal) : terminal_(terminal) {}
  void Show(const Screen& screen) override;
  void Tone() override;
  // After the program's last screen: the final frame, then the cursor left
  // below the program's output (as it stands on the screen model).
  void Finish(const Screen& screen);

 private:
  HostTerminal& terminal_;
  Renderer renderer_;
};

// When standard output is no terminal: the screen as plain text lines.
std::string ScreenAsText(const Screen& screen);

}  // namespace korva
