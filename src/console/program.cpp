#include "console/program.h"

#include <cstdio>
#include <string>

#include "console/pipe.h"
#include "console/terminal_display.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace korva {

int RunOnTerminal(std::string_view program_name, PipeDialect dialect,
                  const std::function<int(Console&)>& body) {
  HostTerminal terminal;
  if (terminal.output_is_terminal() &&
      (terminal.columns() < Screen::kColumns || terminal.rows() < Screen::kRows)) {
    std::string message =
        std::string(program_name) + " needs a terminal of at least 80 x 25; this one is " +
        std::to_string(terminal.columns()) + " x " + std::to_string(terminal.rows()) + ".\n";
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  InstallInterruptHandlers();
  terminal.EnterRawMode();
  TerminalKeyboard keyboard(terminal);
  // NO_COLOR (set and not empty) and a dumb terminal: the layout without colours.
  const bool colour =
      EnvironmentVariable("NO_COLOR").empty() && EnvironmentVariable("TERM") != "dumb";
  TerminalDisplay display(terminal, colour);
  Console console(keyboard, &display, dialect);
  display.KeepLog(console.screen());
  keyboard.SetIdle([&] { display.Refresh(console.screen()); });

  int code = 0;
  std::string trailer;  // said after the last screen, on standard error
  try {
    // Only the run-time error leaves the body (see WithOneWayOut).
    code = WithOneWayOut([&] { return body(console); }, program_name);
  } catch (const RuntimeError& error) {
    // The report goes on the screen, where the run stopped, as DOS showed it.
    console.screen().attribute = 7;
    WritePlain(console, "\r\n" + error.Report() + "\r\n");
    trailer = std::string(program_name) + ": " + error.detail() + "\n";
    code = error.code();
  } catch (const InputEnded& ended) {
    trailer = std::string(program_name) + ": " + ended.what() + "; nothing more was done.\n";
    code = 1;
  }
  try {
    display.Finish(console.screen());
  } catch (const RuntimeError&) {
    // The console itself failed; nothing more can be shown.
  }
  terminal.Restore();
  // The shell's prompt comes on the line after the last screen.
  if (terminal.output_is_terminal()) {
    try {
      terminal.Write("\n");
    } catch (const RuntimeError&) {
    }
  }
  std::fflush(stdout);
  if (!trailer.empty()) std::fputs(trailer.c_str(), stderr);
  if (terminal.log_cut()) {
    std::fprintf(stderr, "%s: standard output was closed; the log of the run is cut short.\n",
                 std::string(program_name).c_str());
  }
  return code;
}

}  // namespace korva
