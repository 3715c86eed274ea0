// Whole-file operations beside the record files: copying a file, making
// directories, a scratch directory and its removal. Failures raise the
// run-time error like every file operation.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace korva {

class Host;

// Copies a file byte for byte (DOS or host paths), replacing the target.
void CopyWholeFile(const Host& host, std::string_view from, std::string_view to,
                   std::source_location where = std::source_location::current());
// Makes a directory and its parents (host path).
void MakeDirectories(const Host& host, const std::string& host_path,
                     std::source_location where = std::source_location::current());
// Makes a new directory (host path) whose parent exists; false when an entry
// of that name is there already, which is left as it is.
bool MakeNewDirectory(const Host& host, const std::string& host_path,
                      std::source_location where = std::source_location::current());
// The host path as an absolute path (a relative one is taken from the current
// directory); nothing is resolved.
std::string AbsoluteHostPath(const std::string& host_path);
// What a symbolic link holds, or nothing when the host path is not one; a
// link that cannot be read is the run-time error.
std::optional<std::string> SymbolicLinkText(
    const Host& host, const std::string& host_path,
    std::source_location where = std::source_location::current());
// A new, empty directory under the host's temporary directory.
std::string MakeScratchDirectory(const Host& host, std::string_view name_start,
                                 std::source_location where = std::source_location::current());
// Removes a directory with everything in it (nothing when it is not there);
// what cannot be removed is the run-time error. A caller on its way out
// already (an error, a destructor) catches it.
void RemoveTree(const Host& host, const std::string& host_path,
                std::source_location where = std::source_location::current());
// The size of a file in bytes, or -1 when it is not there.
long long HostFileSize(const Host& host, const std::string& host_path);

}  // namespace korva
