#include "console/program.h"

#include <cstdio>
#include <string>

#include "console/pipe.h"
#include "console/terminal_display.h"
#include "platform/host/environment.h"
#include "platform/host/error.h"
#include "platform/host/interrupt.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_capabilities.h"

namespace korva {

std::string VersionText(std::string_view program_name) {
  return std::string(program_name) +
         " 1.0.0\n"
         "Copyright (C) 2026 the KORVA developers.\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

int RunOnTerminal(std::string_view program_name, PipeDialect dialect,
                  const std::function<int(Console&)>& body, const TerminalSettings& settings) {
  HostTerminal terminal(EnvironmentVariable("TERM"), LocaleIsUtf8());
  if (settings.log) terminal.SetLogSink(settings.log);
  if (terminal.addressable() &&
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
  // NO_COLOR (set and not empty): the layout without colours.
  const bool colour = EnvironmentVariable("NO_COLOR").empty();
  TerminalDisplay display(terminal, colour);
  Console console(keyboard, &display, dialect);
  display.KeepLog(console.screen());
  keyboard.SetIdle([&] { display.Refresh(console.screen()); });
  // Keys typed while the screen is not shown wait until it is.
  keyboard.SetHold([&] { return display.Hidden(); });

  int code = 0;
  std::string trailer;  // said after the last screen, on standard error
  try {
    // Only the run-time error leaves the body (see WithOneWayOut).
    code = WithOneWayOut([&] { return body(console); }, program_name);
  } catch (const RuntimeError& error) {
    trailer = std::string(program_name) + ": " + error.detail() + "\n";
    code = error.code();
    if (!TerminalClosed()) {
      try {
        // The report goes on the screen, where the run stopped, as DOS showed it.
        console.screen().attribute = 7;
        WritePlain(console, "\r\n" + error.Report() + "\r\n");
      } catch (const RuntimeError& again) {
        // The console itself failed (the terminal went away): it ends the run
        // as it is, and nothing more is written to it.
        if (TerminalClosed()) code = again.code();
      }
    }
  } catch (const InputEnded& ended) {
    trailer = std::string(program_name) + ": " + ended.what() + "; nothing more was done.\n";
    code = 1;
  }
  if (!TerminalClosed()) {
    try {
      display.Finish(console.screen());
    } catch (const RuntimeError&) {
      // The console itself failed; nothing more can be shown.
    }
  }
  terminal.Restore();
  // The shell's prompt comes on the line after the last screen.
  if (terminal.output_is_terminal() && !TerminalClosed()) {
    try {
      terminal.Write("\n");
      if (settings.ending && terminal.screens_apart()) terminal.Write(settings.ending());
    } catch (const RuntimeError&) {
    }
  }
  if (TerminalClosed() && code != 128 + SIGHUP) {
    // However the run noticed it, a closed terminal ends it as SIGHUP does.
    code = 128 + SIGHUP;
  }
  std::fflush(stdout);
  if (!trailer.empty()) std::fputs(trailer.c_str(), stderr);
  if (terminal.log_cut()) {
    std::fprintf(stderr, "%s: the log of the run is cut short: it could not be written.\n",
                 std::string(program_name).c_str());
  }
  if (!terminal.type_known()) {
    const std::string why = terminal.type().empty() ? std::string("TERM is not set")
                                                    : "the terminal type '" + terminal.type() +
                                                          "' is not in the terminfo database";
    std::fprintf(stderr, "%s: %s; the screens were written as plain lines.\n",
                 std::string(program_name).c_str(), why.c_str());
  }
  return code;
}

}  // namespace korva
