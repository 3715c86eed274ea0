// DOS paths on this host. The board's records hold DOS paths (C:\RG\DATA\)
// and the sysop types them at the prompts; the files were copied from a DOS
// disk, so their names may be in any case.
//
//  - "\" and "/" both separate components;
//  - a drive letter X: stands for the host directory named by the environment
//    variable KORVA_DRIVE_X (KORVA_DRIVE_C=/srv/bbs makes C:\RG\USERS.DAT the
//    file /srv/bbs/RG/USERS.DAT); a drive without a variable is unmapped;
//  - a path without a drive letter is a host path; a lone "\" is the root;
//  - each component matches an existing entry case-insensitively when the
//    exact name does not exist; a component that matches nothing is kept as
//    written (a new file takes its name as typed).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korva {

// The host path for a DOS path, or nothing when its drive is unmapped.
std::optional<std::string> ResolveDosPath(std::string_view dos_path);

// The host directory a drive letter is mapped to, if any.
std::optional<std::string> DriveMapping(char drive_letter);

// Maps a drive letter to a host directory for the rest of the run (the same
// as setting KORVA_DRIVE_X).
void MapDrive(char drive_letter, const std::string& host_directory);

// Redirection for a rehearsal run: a host file that stands in for another
// (the scratch copy of a dry run), and the one directory writes may go to.
// Both hold for the whole process, like the drive mapping; names compare
// without regard to case.
void RedirectFile(const std::string& host_path, const std::string& stand_in);
void ClearRedirects();
// Only paths under `host_prefix` may be created, written or deleted; an empty
// prefix lifts the restriction.
void RestrictWritesTo(const std::string& host_prefix);
bool WriteAllowed(const std::string& host_path);

// True when the path names a drive letter ("C:...").
bool HasDriveLetter(std::string_view dos_path);

// Splits a DOS path after its last separator (or drive colon): directory and name.
std::pair<std::string, std::string> SplitDosPath(std::string_view dos_path);

}  // namespace korva
