/*
 * Locks directories by opening them and taking an exclusive lock on the descriptor, which stays
 * open as long as the lock is wanted; closing it is the release. RunLock holds one directory and
 * enters its device and inode in run_locks, where DirectoryLocks::Take looks so as not to collide
 * with its own process. DirectoryLocks gathers further directories in fds_. Volume calls answer a
 * failure with a negative errno, and RunLock::Take turns a failed open or lock into a run-time
 * error, except when the lock is already held.
 */
#include "platform/host/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/host.h"
#include "platform/host/volume.h"

namespace korva {

namespace {

// The directories this process holds with a RunLock (device, inode), so
// that its own DirectoryLocks pass over them.
std::mutex run_locks_mutex;
std::vector<std::pair<dev_t, ino_t>> run_locks;  // guarded by run_locks_mutex

bool HeldByRunLockHere(const struct stat& st) {
  std::lock_guard<std::mutex> guard(run_locks_mutex);
  return std::find(run_locks.begin(), run_locks.end(), std::pair{st.st_dev, st.st_ino}) !=
         run_locks.end();
}

// `result` is a negative errno, so its sign is turned before it is mapped to a DOS error.
[[noreturn]] void Fail(int result, const std::string& what, std::source_location where) {
  int code = DosErrorFromErrno(-result);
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
  Volume& volume = host_of_run.volume();
  const std::string directory = host->empty() ? "." : *host;
  int fd = volume.Open(directory, O_RDONLY | O_DIRECTORY);
  if (fd == -ENOENT || fd == -ENOTDIR) {
    RaiseRuntimeError(kPathNotFound,
                      "locking the directory " + directory + ": " + DosErrorText(kPathNotFound),
                      where);
  }
  if (fd < 0) Fail(fd, "locking the directory " + directory, where);
  if (int locked = volume.LockWhole(fd, LOCK_EX); locked != 0) {
    // No RunLock owns the descriptor yet, so it is closed here; Fail does not return.
    volume.Close(fd);
    if (locked == -EWOULDBLOCK) return std::nullopt;
    Fail(locked, "locking the directory " + directory, where);
  }
  struct stat st {};
  if (volume.StatusOf(fd, st) == 0) {
    std::lock_guard<std::mutex> guard(run_locks_mutex);
    run_locks.emplace_back(st.st_dev, st.st_ino);
  }
  // From here `taken` owns the descriptor. The old file is looked at only with the lock held, and
  // without following links, so a link or directory of that name stays.
  RunLock taken(volume, fd, directory);
  // A lock file left by a run of an earlier version blocks nothing: it goes.
  const std::string old =
      directory.ends_with('/') ? directory + kOldLockFile : directory + "/" + kOldLockFile;
  struct stat old_status {};
  if (volume.Status(old, old_status, /*follow_links=*/false) == 0 && S_ISREG(old_status.st_mode)) {
    volume.Remove(old);
  }
  return taken;
}

// Reports a directory this process holds as well, since the test opens it anew; a path that does
// not resolve counts as not held.
bool RunLock::Held(const Host& host_of_run, std::string_view dos_directory) {
  auto host = ResolveDosPath(host_of_run, dos_directory);
  return host && DirectoryLocks::Held(host_of_run.volume(), *host);
}

RunLock::RunLock(RunLock&& other) noexcept
    : volume_(other.volume_),
      fd_(std::exchange(other.fd_, -1)),
      host_path_(std::move(other.host_path_)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    Release();
    volume_ = other.volume_;
    fd_ = std::exchange(other.fd_, -1);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

RunLock::~RunLock() {
  Release();
}

void RunLock::Release() {
  if (fd_ < 0) return;
  struct stat st {};
  if (volume_->StatusOf(fd_, st) == 0) {
    std::lock_guard<std::mutex> guard(run_locks_mutex);
    auto held = std::find(run_locks.begin(), run_locks.end(), std::pair{st.st_dev, st.st_ino});
    if (held != run_locks.end()) run_locks.erase(held);
  }
  volume_->Close(std::exchange(fd_, -1));
}

DirectoryLocks& DirectoryLocks::operator=(DirectoryLocks&& other) noexcept {
  if (this != &other) {
    for (const Held_& held : fds_) volume_->Close(held.fd);
    volume_ = other.volume_;
    fds_ = std::move(other.fds_);
    // An entry left behind would be closed a second time by the other's destructor.
    other.fds_.clear();
  }
  return *this;
}

DirectoryLocks::~DirectoryLocks() {
  for (const Held_& held : fds_) volume_->Close(held.fd);
}

bool DirectoryLocks::Take(const std::string& host_directory) {
  Volume& volume = *volume_;
  int fd = volume.Open(host_directory.empty() ? "." : host_directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return true;
  struct stat st {};
  // A flock belongs to one open of the directory, so a second open in this process would be
  // refused because of the first. Both checks, by device and inode, therefore come before the
  // lock.
  if (volume.StatusOf(fd, st) != 0 || HeldByRunLockHere(st)) {
    volume.Close(fd);
    return true;
  }
  for (const Held_& held : fds_) {
    if (held.device == st.st_dev && held.inode == st.st_ino) {
      volume.Close(fd);
      return true;
    }
  }
  if (int locked = volume.LockWhole(fd, LOCK_EX); locked != 0) {
    volume.Close(fd);
    // Only -EWOULDBLOCK means another holder; after any other failure the run goes on without this
    // lock.
    return locked != -EWOULDBLOCK;
  }
  fds_.push_back(
      {fd, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)});
  return true;
}

bool DirectoryLocks::Held(Volume& volume, const std::string& host_directory) {
  int fd = volume.Open(host_directory.empty() ? "." : host_directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool held = volume.LockWhole(fd, LOCK_SH) == -EWOULDBLOCK;
  volume.Close(fd);  // lets the shared lock go
  return held;
}

}  // namespace korva
