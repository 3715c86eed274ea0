/*
 * Guards directories with flock on the open directory itself, so a lock lasts exactly as long as
 * its descriptor stays open and leaves nothing on disk. RunLock holds one directory and notes its
 * device and inode in run_locks; DirectoryLocks gathers many and consults that list first, so a
 * process does not collide with its own run lock. Taking locks before listing and release unlists
 * before closing, so an entry never outlives its lock.
 */
#include "platform/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/dospath.h"
#include "platform/error.h"

namespace korva {

namespace {

// The directories this process holds with a RunLock (device, inode), so
// that its own DirectoryLocks pass over them.
std::mutex run_locks_mutex;
std::vector<std::pair<dev_t, ino_t>> run_locks;  // guarded by run_locks_mutex

// Device and inode identify the directory whatever path was used to reach it.
bool HeldByRunLockHere(const struct stat& st) {
  std::lock_guard<std::mutex> guard(run_locks_mutex);
  return std::find(run_locks.begin(), run_locks.end(), std::pair{st.st_dev, st.st_ino}) !=
         run_locks.end();
}

[[noreturn]] void Fail(int error_number, const std::string& what, std::source_location where) {
  int code = DosErrorFromErrno(error_number);
  RaiseRuntimeError(code, what + ": " + DosErrorText(code), where);
}

}  // namespace

std::optional<RunLock> RunLock::Take(const Host& host_of_run, std::string_view dos_directory,
                                     std::source_location where) {
  auto host = ResolveDosPath(host_of_run, dos_directory);
  if (!host) {
    RaiseRuntimeError(
        kInvalidDrive,
        "locking the directory " + std::string(dos_directory) + ": " + DosErrorText(kInvalidDrive),
        where);
  }
  const std::string directory = host->empty() ? "." : *host;
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // O_DIRECTORY makes open fail with ENOTDIR on a plain file, so a file and a missing name give
  // the same error.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    RaiseRuntimeError(kPathNotFound,
                      "locking the directory " + directory + ": " + DosErrorText(kPathNotFound),
                      where);
  }
  if (fd < 0) Fail(errno, "locking the directory " + directory, where);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may change errno, so it is saved first. EWOULDBLOCK alone means another holder; other
    // failures are raised.
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::nullopt;
    Fail(error, "locking the directory " + directory, where);
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    std::lock_guard<std::mutex> guard(run_locks_mutex);
    run_locks.emplace_back(st.st_dev, st.st_ino);
  }
  RunLock taken(fd, directory);
  // A lock file left by a run of an earlier version blocks nothing: it goes.
  const std::string old =
      directory.ends_with('/') ? directory + kOldLockFile : directory + "/" + kOldLockFile;
  struct stat old_status {};
  // This runs only once the lock is held, so a refused run removes nothing. lstat does not follow
  // a symbolic link, so only a regular file of that name goes.
  if (::lstat(old.c_str(), &old_status) == 0 && S_ISREG(old_status.st_mode)) {
    ::unlink(old.c_str());
  }
  return taken;
}

bool RunLock::Held(const Host& host_of_run, std::string_view dos_directory) {
  auto host = ResolveDosPath(host_of_run, dos_directory);
  return host && DirectoryLocks::Held(*host);
}

RunLock::RunLock(RunLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  // Without this test, self-assignment would release the lock it is meant to keep.
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

RunLock::~RunLock() {
  Release();
}

// A moved-from object has fd_ -1 and does nothing here. The entry goes while the descriptor is
// still open: closing first would let DirectoryLocks::Take pass over a directory no longer locked.
void RunLock::Release() {
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    std::lock_guard<std::mutex> guard(run_locks_mutex);
    auto held = std::find(run_locks.begin(), run_locks.end(), std::pair{st.st_dev, st.st_ino});
    if (held != run_locks.end()) run_locks.erase(held);
  }
  ::close(std::exchange(fd_, -1));
}

DirectoryLocks& DirectoryLocks::operator=(DirectoryLocks&& other) noexcept {
  if (this != &other) {
    for (const Held_& held : fds_) ::close(held.fd);
    fds_ = std::move(other.fds_);
    // A moved-from vector has unspecified contents; a leftover entry would have its descriptor
    // closed twice.
    other.fds_.clear();
  }
  return *this;
}

DirectoryLocks::~DirectoryLocks() {
  for (const Held_& held : fds_) ::close(held.fd);
}

// False means just one thing: someone else holds the directory. One that cannot be opened,
// examined or locked for another reason gives true, with no lock kept.
bool DirectoryLocks::Take(const std::string& host_directory) {
  int fd = ::open(host_directory.empty() ? "." : host_directory.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return true;
  }
  if (HeldByRunLockHere(st)) {
    ::close(fd);
    return true;
  }
  // flock treats a second open of the same directory as a rival, even within one process, so a
  // repeat must be caught here or it would be refused.
  for (const Held_& held : fds_) {
    if (held.device == st.st_dev && held.inode == st.st_ino) {
      ::close(fd);
      return true;
    }
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return error != EWOULDBLOCK;
  }
  fds_.push_back(
      {fd, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)});
  return true;
}

bool DirectoryLocks::Held(const std::string& host_directory) {
  int fd = ::open(host_directory.empty() ? "." : host_directory.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared request fails only against an exclusive holder, so simultaneous probes do not see
  // each other. This process's own locks count as held too.
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // lets the shared lock go
  return held;
}

}  // namespace korva
