// korva --prune-safety-folders N: each run that commits keeps the old
// Telegard files in a safety folder of its own, so they add up. This
// removes all but the newest N, after a confirmation, and never a folder
// whose commit is unfinished (the next run finishes it from there) or whose
// state it cannot tell.
#pragma once

#include <cstdio>
#include <string>

#include "convert/run.h"

namespace korva {

// On the installation in run.telegard_path (DOS path, with its backslash).
// Lists what it would remove on `out`, then asks on `out` and reads the
// answer from `in` unless `yes`. Returns the exit code: 0 when done, when
// there is nothing to remove or the answer is no; 1 when `in` ends without
// an answer; 33 when a run converts into the installation now.
int PruneSafetyFolders(Run& run, int keep, bool yes, std::FILE* in, std::FILE* out);

}  // namespace korva
