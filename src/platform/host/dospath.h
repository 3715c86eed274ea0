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
//  - "." and ".." are resolved as DOS resolves them, on the text: "..\" goes
//    back one component (C:\RG\..\FILES\ is C:\FILES\);
//  - a path the host must never open is refused (RefusedDosPath): one holding
//    a NUL or another control character, which the host would read as some
//    other path, and one whose ".." climbs above the root of its drive;
//  - each component matches an existing entry case-insensitively when the
//    exact name does not exist; a component that matches nothing is kept as
//    written (a new file takes its name as typed).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace korva {

class Host;

// The host path for a DOS path, or nothing when its drive is unmapped or the
// path is refused. The names are looked up through the host's volume.
std::optional<std::string> ResolveDosPath(const Host& host, std::string_view dos_path);

// Why a DOS path is refused, in words ("it holds a control character"), or
// nothing when it is not. DOS finds no such path: error 3, path not found.
std::optional<std::string> RefusedDosPath(std::string_view dos_path);

// The same for a file the run names by putting a directory text and a base
// name together (a file list, a message base): refused also when its file
// name begins with a dot, which no DOS name does (a directory text of "."
// gives ".NEWUP.FB").
std::optional<std::string> RefusedFileName(std::string_view dos_path);

// Why a base name from a record (a message base, a file list), which the
// conversion runs together with its directory, is refused: a control
// character, or a ".." that climbs out of that directory ("..\\..\\X").
std::optional<std::string> RefusedBaseName(std::string_view name);

// The path for a screen or a report: each control character as ^@, ^A ...
std::string ShownDosPath(std::string_view dos_path);

// The first of `dos_paths` that is refused as a file name (RefusedFileName):
// the path as shown, and why.
struct RefusedPath {
  std::string shown;
  std::string reason;
};
std::optional<RefusedPath> FirstRefusedDosPath(std::initializer_list<std::string_view> dos_paths);

// The host directory a drive letter is mapped to, if any.
std::optional<std::string> DriveMapping(const Host& host, char drive_letter);

// True when the path names a drive letter ("C:...").
bool HasDriveLetter(std::string_view dos_path);

// What names the file a DOS path leads to, for finding two paths of one file
// however they are spelt (".\MA001" and "MA001", another case, a link to
// the directory): the device and inode of its host directory and its name in
// upper case, as a DOS name matches a file of any case. Where the directory
// is not there, the upper-cased host path; where the path leads nowhere (an
// unmapped drive, a refused path), the upper-cased DOS path.
std::string SameFileKey(const Host& host, std::string_view dos_path);

// Splits a DOS path after its last separator (or drive colon): directory and name.
std::pair<std::string, std::string> SplitDosPath(std::string_view dos_path);

}  // namespace korva
