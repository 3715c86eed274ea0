/*
 * Works on whole files and directories: copying goes through File, while the rest call the host
 * directly with host paths and bypass the volume. Most failures become a run-time error with a DOS
 * number, but the queries and RemoveTree answer with a fallback value or ignore them.
 */
#include "platform/fileops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"

namespace korva {

void CopyWholeFile(std::string_view from, std::string_view to, std::source_location where) {
  // The source is opened first, so a missing one raises before Create can empty the target. Record
  // size 1 makes the counts below bytes.
  File source = File::OpenRead(from, 1, where);
  File target = File::Create(to, 1, where);
  std::vector<char> buffer(1 << 20);
  for (;;) {
    std::size_t got = source.ReadSome(buffer.data(), buffer.size(), where);
    if (got == 0) break;
    target.Write(buffer.data(), got, where);
  }
  // Closed explicitly because the destructor would swallow an error from the last writes.
  target.Close(where);
  source.Close(where);
}

void MakeDirectories(const std::string& host_path, std::source_location where) {
  // The first directory made goes into the deepest one that exists; without
  // any write permission bit that one takes no new entry, for root too, as
  // with a new file (File::Create).
  std::filesystem::path existing(host_path);
  bool missing = false;
  std::error_code ignored;
  // With only /a existing, /a/b/c climbs to /a. A relative path with no existing part ends up
  // empty and stands for the current directory.
  while (!existing.empty() && !std::filesystem::exists(existing, ignored)) {
    existing = existing.parent_path();
    missing = true;
  }
  struct stat st;
  const std::string parent = existing.empty() ? "." : existing.string();
  if (missing && stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      (st.st_mode & 0222) == 0) {
    RaiseRuntimeError(
        kAccessDenied,
        "making the directory " + host_path + ": the directory " + parent + " is read-only", where);
  }
  std::error_code error;
  std::filesystem::create_directories(host_path, error);
  if (error) {
    int code = DosErrorFromErrno(error.value());
    RaiseRuntimeError(code, "making the directory " + host_path + ": " + DosErrorText(code), where);
  }
}

// True means that this call made the directory; false means the name was already taken, by a file
// as well. The mkdir call tests and creates in one step, so two programs cannot both get true.
bool MakeNewDirectory(const std::string& host_path, std::source_location where) {
  if (::mkdir(host_path.c_str(), 0777) == 0) return true;
  if (errno == EEXIST) return false;
  int code = DosErrorFromErrno(errno);
  RaiseRuntimeError(code, "making the directory " + host_path + ": " + DosErrorText(code), where);
}

std::string AbsoluteHostPath(const std::string& host_path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(host_path, ignored);
  // If the current directory cannot be found, the path comes back as given.
  return absolute.empty() ? host_path : absolute.string();
}

std::optional<std::string> SymbolicLinkText(const std::string& host_path) {
  struct stat st;
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  std::vector<char> text(static_cast<std::size_t>(st.st_size) + 1);
  ssize_t n = ::readlink(host_path.c_str(), text.data(), text.size());
  if (n < 0) return std::nullopt;
  // readlink adds no terminating zero, so the length has to come from its result.
  return std::string(text.data(), static_cast<std::size_t>(n));
}

std::string MakeScratchDirectory(std::string_view name_start) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(name_start) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the six X's in place, so pattern is the finished path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    int code = DosErrorFromErrno(errno);
    RaiseRuntimeError(code, "making a scratch directory: " + DosErrorText(code));
  }
  return pattern;
}

void RemoveTree(const std::string& host_path) {
  std::error_code ignored;
  std::filesystem::remove_all(host_path, ignored);
}

long long HostFileSize(const std::string& host_path) {
  struct stat st;
  // Any failure of stat gives -1, not just a missing file.
  if (stat(host_path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

}  // namespace korva
