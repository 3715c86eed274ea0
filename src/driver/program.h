// korva as a program: its command line, then the conversion on the terminal.
#pragma once

#include <string>
#include <vector>

namespace korva {

// Runs korva with its command-line arguments (without the program name) and
// returns the exit code.
int KorvaMain(const std::vector<std::string>& arguments);

}  // namespace korva
