// What both programs do around their work: check the terminal, set it up,
// show the screen model on it, report the run-time error once, and put the
// terminal back as it was found on every way out.
#pragma once

#include <functional>
#include <string_view>

#include "console/console.h"

namespace korva {

// Runs `body` on a console on the host terminal and returns the exit code:
// the body's own, the run-time error's number after "Runtime error NNN at
// LOCATION.", or 1 when scripted keys run out or the terminal is too small.
int RunOnTerminal(std::string_view program_name, PipeDialect dialect,
                  const std::function<int(Console&)>& body);

}  // namespace korva
