/*
 * Copies files and makes, inspects and removes directories and links for a run. CopyWholeFile
 * takes DOS paths and works through File; the others take host paths and mostly call the run's
 * volume directly. Those volume calls return 0 or a negated errno, which is turned into a DOS
 * error number and raised with the path or the task in the message. HostFileSize and
 * SymbolicLinkText instead give an ordinary result when the path is not there.
 */
#include "platform/host/fileops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/host.h"

namespace korva {

void CopyWholeFile(const Host& host, std::string_view from, std::string_view to,
                   std::source_location where) {
  // The source is opened first, so a missing one raises before the target is created or emptied. A
  // record size of 1 makes the record counts below byte counts.
  File source = File::OpenRead(host, from, 1, where);
  File target = File::Create(host, to, 1, where);
  std::vector<char> buffer(1 << 20);
  // A file of 2.5 MB is copied in pieces of 1,048,576, 1,048,576 and 524,288 bytes; the next read
  // gives 0 and ends the loop.
  for (;;) {
    std::size_t got = source.ReadSome(buffer.data(), buffer.size(), where);
    if (got == 0) break;
    target.Write(buffer.data(), got, where);
  }
  // Closed by hand because the destructor would swallow an error of the close.
  target.Close(where);
  source.Close(where);
}

// Walks up from the path to the deepest directory that exists, then makes the missing ones on the
// way back down. If one of them fails, those already made stay.
void MakeDirectories(const Host& host, const std::string& host_path, std::source_location where) {
  Volume& volume = host.volume();
  // The directories that are missing, deepest last.
  std::vector<std::string> missing;
  std::string existing = host_path;
  while (!existing.empty() && existing.back() == '/' && existing.size() > 1) existing.pop_back();
  struct stat st;
  // For /srv/bbs/new/sub with /srv/bbs present, this collects new/sub and then new. A relative
  // path can run out to an empty string, which stands for the current directory below.
  while (!existing.empty() && volume.Status(existing, st) != 0) {
    missing.push_back(existing);
    auto slash = existing.find_last_of('/');
    // Keeps the slash when it is the first character, so the parent of "/a" is "/" and not an
    // empty path.
    existing = slash == std::string::npos ? "" : existing.substr(0, slash == 0 ? 1 : slash);
  }
  if (missing.empty()) {
    // A path that already exists stops the loop at its first test, so st describes that path
    // itself.
    if (!S_ISDIR(st.st_mode)) {
      RaiseRuntimeError(kPathNotFound,
                        "making the directory " + host_path + ": a file is in the way", where);
    }
    return;
  }
  // The first directory made goes into the deepest one that exists; without
  // any write permission bit that one takes no new entry, for root too, as
  // with a new file (File::Create).
  const std::string parent = existing.empty() ? "." : existing;
  if (volume.Status(parent, st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) {
    RaiseRuntimeError(
        kAccessDenied,
        "making the directory " + host_path + ": the directory " + parent + " is read-only", where);
  }
  // Backwards through the list, so that each parent is made before its child.
  for (auto directory = missing.rbegin(); directory != missing.rend(); ++directory) {
    int result = volume.MakeDirectory(*directory);
    // A directory that another program made in the meantime serves as well.
    if (result != 0 && result != -EEXIST) {
      int code = DosErrorFromErrno(-result);
      RaiseRuntimeError(code, "making the directory " + host_path + ": " + DosErrorText(code),
                        where);
    }
  }
}

// True means that this call made the directory, so a caller can tell its own from one already
// there. Missing parents are not made; that is an error.
bool MakeNewDirectory(const Host& host, const std::string& host_path, std::source_location where) {
  int result = host.volume().MakeDirectory(host_path);
  if (result == 0) return true;
  if (result == -EEXIST) return false;
  int code = DosErrorFromErrno(-result);
  RaiseRuntimeError(code, "making the directory " + host_path + ": " + DosErrorText(code), where);
}

// Puts the current directory before a relative path without checking that the result exists. If
// that fails, the path comes back unchanged.
std::string AbsoluteHostPath(const std::string& host_path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(host_path, ignored);
  return absolute.empty() ? host_path : absolute.string();
}

std::optional<std::string> SymbolicLinkText(const Host& host, const std::string& host_path,
                                            std::source_location where) {
  struct stat st;
  // The false asks for the status of the link itself; following it would describe the target, and
  // S_ISLNK would not match.
  if (host.volume().Status(host_path, st, false) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  std::string target;
  if (int result = host.volume().ReadLink(host_path, target); result != 0) {
    int code = DosErrorFromErrno(-result);
    RaiseRuntimeError(code, "reading the link " + host_path + ": " + DosErrorText(code), where);
  }
  return target;
}

// With /tmp and the name start "rg" the pattern is /tmp/rgXXXXXX. The volume writes the name it
// chose back into the pattern, which is then returned. The caller has to remove the directory.
std::string MakeScratchDirectory(const Host& host, std::string_view name_start,
                                 std::source_location where) {
  std::string pattern = host.settings.temporary_directory;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += std::string(name_start) + "XXXXXX";
  if (int result = host.volume().MakeUniqueDirectory(pattern); result != 0) {
    int code = DosErrorFromErrno(-result);
    RaiseRuntimeError(code, "making a scratch directory: " + DosErrorText(code), where);
  }
  return pattern;
}

void RemoveTree(const Host& host, const std::string& host_path, std::source_location where) {
  if (int result = host.volume().RemoveTree(host_path); result != 0) {
    int code = DosErrorFromErrno(-result);
    RaiseRuntimeError(code, "removing " + host_path + ": " + DosErrorText(code), where);
  }
}

// Gives -1 when the status cannot be had, which keeps a missing file apart from an empty one,
// whose size is 0.
long long HostFileSize(const Host& host, const std::string& host_path) {
  struct stat st;
  if (host.volume().Status(host_path, st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

}  // namespace korva
