// Directory search (DOS find-first / find-next with the archive attribute):
// ordinary files, read-only ones included; directories and hidden files
// (names starting with a dot) are never found.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korva {

class Host;

// True when `name` matches the DOS wildcard pattern (* and ?, name and
// extension matched apart, case ignored).
bool MatchesDosWildcard(std::string_view pattern, std::string_view name);

// The names (as stored on disk, without directory) of the ordinary files that
// match a DOS file specification such as C:\RG\MENUS\*.MNU. The order is the
// directory's order as this host gives it: by name, ignoring case.
std::vector<std::string> FindFiles(const Host& host, std::string_view dos_spec);

// A find-first for the name: true when it finds an ordinary file. Never fails.
bool FileExists(const Host& host, std::string_view dos_name);

// The directories in the directory that `dos_path` leads to whose names
// begin with its last part, case ignored, by name: for C:\RG\M, MENUS and
// MSGS (the names as stored). Hidden ones (a leading dot) are left out;
// nothing when the directory cannot be listed. Never fails.
std::vector<std::string> DirectoriesStartingWith(const Host& host, std::string_view dos_path);

// The directory of the running program, with a trailing "/".
std::string ProgramDirectory();

}  // namespace korva
