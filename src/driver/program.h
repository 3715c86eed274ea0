// korva as a program: its command line, then the conversion on the terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/host/environment.h"
#include "platform/host/volume.h"

namespace korva {

// Runs korva with its command-line arguments (without the program name), the
// settings read from the environment at start-up and the volume its files go
// through, and returns the exit code.
int KorvaMain(const std::vector<std::string>& arguments, HostSettings settings,
              Volume& volume = RealVolume());

}  // namespace korva
