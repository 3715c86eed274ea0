// korva as a program on the host terminal.
#pragma once

#include <string_view>

#include "console/console.h"

namespace korva {

// The conversion on the given console: makes the run's state and runs it.
int RunConversionProgram(Console& console);

// Runs a program body on the terminal (see console/program.h).
int RunProgram(std::string_view name, int (*body)(Console&));

}  // namespace korva
