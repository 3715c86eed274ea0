// korva's main sequence: start-up, banner, confirmation, set-up, the stages
// in their fixed order, and the end of the run.
#pragma once

#include "convert/run.h"

namespace korva {

// Runs the whole conversion on the run's console; returns the exit code of an
// orderly end (0). A failed file operation leaves it as a RuntimeError.
int RunConversion(Run& run);

}  // namespace korva
