// DOS paths on this host. The board's records hold DOS paths (C:\RG\DATA\)
// and the sysop types them at the prompts; the files were copied from a DOS
// disk, so their names may be in any case.
//
//  - "\" and "/" both separate components;
//  - a drive letter X: stands for the host directory the run's drive map
//    gives it (HostSettings::drives; KORVA_DRIVE_C=/srv/bbs makes
//    C:\RG\USERS.DAT the file /srv/bbs/RG/USERS.DAT); a drive without one is
//    unmapped;
//  - a path without a drive letter is a host path; a lone "\" is the root;
//  - each component matches an existing entry case-insensitively when the
//    exact name does not exist; a component that matches nothing is kept as
//    written (a new file takes its name as typed).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korva {

class Host;

// The host path for a DOS path, or nothing when its drive is unmapped. The
// names are looked up through the host's volume.
std::optional<std::string> ResolveDosPath(const Host& host, std::string_view dos_path);

// The host directory a drive letter is mapped to, if any.
std::optional<std::string> DriveMapping(const Host& host, char drive_letter);

// True when the path names a drive letter ("C:...").
bool HasDriveLetter(std::string_view dos_path);

// Splits a DOS path after its last separator (or drive colon): directory and name.
std::pair<std::string, std::string> SplitDosPath(std::string_view dos_path);

}  // namespace korva
