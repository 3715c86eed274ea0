// Installation set-up: where both installations live (located from the
// environment, then confirmed or corrected at two prompts), which Renegade
// version is installed, and the loading of RENEGADE.DAT and SCHEME.DAT.
#pragma once

#include <string>
#include <string_view>

#include "convert/run.h"

namespace korva {

// The located default: the first of the variables whose directory holds
// `marker_file`, else the current directory (the program's own when the
// current one cannot be used).
std::string LocateInstallation(const Host& host, std::initializer_list<std::string_view> variables,
                               std::string_view marker_file);

// An installation directory as it is kept and shown: a DOS path (with a
// drive letter) in upper case, as DOS keeps it; a host path as it was typed.
std::string InstallationPath(std::string_view given);

// How the set-up ended. An orderly abort (an installation is not there) has
// drawn its line on the screen; it ends the run with a DOS error number as
// exit code: 2 the marker file is missing, 3 its directory is (or its host
// path is too long for the host), 5 something that is not a file is in its
// place, 15 the drive letter is not mapped.
struct SetUpResult {
  int exit_code = 0;      // 0 when the set-up succeeded
  std::string reason;     // "C:\XX\RENEGADE.DAT does not exist", as on the screen
  std::string complaint;  // the same, with the host path that was looked at
  bool ok() const { return exit_code == 0; }
};

// Runs the set-up on the run's state.
SetUpResult SetUpInstallations(Run& run);

// Why the marker file of an installation cannot be found at `dos_path`, as
// an abort of the set-up; an ok result when it is there.
SetUpResult MissingInstallation(const Host& host, const std::string& dos_path);

}  // namespace korva
