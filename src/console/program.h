// What both programs do around their work: check the terminal, set it up,
// show the screen model on it, report the run-time error once, and put the
// terminal back as it was found on every way out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace korva {

struct TerminalSettings {
  // Where the plain-text log goes (--log FILE) instead of standard output;
  // returns false when it could not write. Empty: standard output, when it
  // is no terminal.
  std::function<bool(std::string_view)> log;
  // What the program says after its last screen, which it writes on
  // standard output itself: when that is not the terminal the screens were
  // drawn on, it is written on that terminal too, so that the sysop sees
  // how the run ended.
  std::function<std::string()> ending;
};

// What --version prints, as GNU tools do: the program and its version, the
// copyright line and the licence.
std::string VersionText(std::string_view program_name);

// Runs `body` on a console on the host terminal and returns the exit code:
// the body's own, the run-time error's number after "Runtime error NNN at
// LOCATION.", or 1 when scripted keys run out or the terminal is too small.
// A terminal closed during the run (SIGHUP, EIO) ends it with 129, and
// nothing more is written to it.
int RunOnTerminal(std::string_view program_name, PipeDialect dialect,
                  const std::function<int(Console&)>& body, const TerminalSettings& settings = {});

}  // namespace korva
