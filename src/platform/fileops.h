// Whole-file operations beside the record files: copying a file, making
// directories, a scratch directory and its removal. Failures raise the
// run-time error like every file operation.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace korva {

// Copies a file byte for byte (DOS or host paths), replacing the target.
void CopyWholeFile(std::string_view from, std::string_view to,
                   std::source_location where = std::source_location::current());
// Makes a directory and its parents (host path).
void MakeDirectories(const std::string& host_path,
                     std::source_location where = std::source_location::current());
// A new, empty directory under the system's temporary directory.
std::string MakeScratchDirectory(std::string_view name_start);
// Removes a directory with everything in it; errors are ignored.
void RemoveTree(const std::string& host_path);
// The size of a file in bytes, or -1 when it is not there.
long long HostFileSize(const std::string& host_path);

}  // namespace korva
