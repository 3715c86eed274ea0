// Installation set-up: where both installations live (located from the
// environment, then confirmed or corrected at two prompts), which Renegade
// version is installed, and the loading of RENEGADE.DAT and SCHEME.DAT.
#pragma once

#include <string>
#include <string_view>

#include "convert/run.h"

namespace korva {

// The located default: the first of the variables whose directory holds
// `marker_file`, else the program's own directory.
std::string LocateInstallation(std::initializer_list<std::string_view> variables,
                               std::string_view marker_file);

// Runs the set-up on the run's state. True when it succeeded; false after one
// of its orderly aborts (a missing RENEGADE.DAT or CONFIG.TG).
bool SetUpInstallations(Run& run);

}  // namespace korva
