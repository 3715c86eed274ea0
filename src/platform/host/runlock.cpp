#include "platform/host/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/host.h"
#include "platform/host/volume.h"

namespace korva {

namespace {

// The lock: byte 0 of the lock file, held by the open file (not the
// process), so that another open of the same file is refused even in this
// process, and closing some other handle of the file lets nothing go.
constexpr std::int64_t kLockStart = 0;
constexpr std::int64_t kLockLength = 1;

bool SameFile(Volume& volume, int fd, const std::string& host_path) {
  struct stat open_file;
  struct stat named;
  return volume.StatusOf(fd, open_file) == 0 && volume.Status(host_path, named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// `result` is a volume's: the negated errno value.
[[noreturn]] void Fail(int result, const std::string& what, std::source_location where) {
  int code = DosErrorFromErrno(-result);
  RaiseRuntimeError(code, what + ": " + DosErrorText(code), where);
}

}  // namespace

std::optional<RunLock> RunLock::Take(const Host& host_of_run, std::string_view dos_path,
                                     std::string_view holder, std::source_location where) {
  Volume& volume = host_of_run.volume();
  auto host = ResolveDosPath(host_of_run, dos_path);
  if (!host) {
    RaiseRuntimeError(
        kInvalidDrive,
        "making the lock file " + std::string(dos_path) + ": " + DosErrorText(kInvalidDrive),
        where);
  }
  // A directory without any write permission bit takes no new file, for
  // root too, as under DOS.
  struct stat st;
  std::string directory = host->substr(0, host->rfind('/') + 1);
  if (volume.Status(*host, st) != 0 &&
      volume.Status(directory.empty() ? "." : directory, st) == 0 && (st.st_mode & 0222) == 0) {
    RaiseRuntimeError(kAccessDenied,
                      "making the lock file " + *host + ": the directory is read-only", where);
  }
  for (;;) {
    // Made new when it is not there, so that a lock that fails leaves no
    // lock file of this run's behind. O_NONBLOCK: a FIFO in its place is
    // refused, not waited on.
    bool made = true;
    int fd = volume.Open(*host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd == -EEXIST) {
      made = false;
      fd = volume.Open(*host, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
      if (fd == -ENOENT) continue;  // removed by the run before, just now
    }
    if ((fd == -EACCES || fd == -EPERM) && volume.Access(*host, F_OK) == 0) {
      // A lock file this user may not open, left by a run of another user
      // (root) that was killed: it blocks nothing unless a run holds it now.
      if (Held(host_of_run, dos_path)) return std::nullopt;
      if (int removed = volume.Remove(*host); removed == 0)
        continue;
      else
        Fail(removed, "removing the lock file " + *host + ", left by a run of another user", where);
    }
    if (fd < 0) Fail(fd, "making the lock file " + *host, where);
    struct stat kind {};
    if (volume.StatusOf(fd, kind) == 0 && !S_ISREG(kind.st_mode)) {
      volume.Close(fd);
      RaiseRuntimeError(kAccessDenied, "making the lock file " + *host + ": it is not a file",
                        where);
    }
    if (int locked = volume.LockOpenFile(fd, F_WRLCK, kLockStart, kLockLength); locked != 0) {
      if (made && locked != -EAGAIN && locked != -EACCES) volume.Remove(*host);
      volume.Close(fd);
      if (locked == -EAGAIN || locked == -EACCES) return std::nullopt;
      Fail(locked, "locking " + *host, where);
    }
    // The run before may have removed the file between the open and the
    // lock: then the lock is on a file no one else will see; take it again.
    if (!SameFile(volume, fd, *host)) {
      volume.Close(fd);
      continue;
    }
    RunLock taken(volume, fd, *host);
    // Who holds it, for a sysop who finds the file.
    std::string text = std::string(holder) + ", process " + std::to_string(::getpid()) + "\n";
    if (int cut = volume.Truncate(fd, 0); cut != 0)
      Fail(cut, "writing the lock file " + *host, where);
    ssize_t written = volume.WriteAt(fd, text.data(), text.size(), 0);
    if (written < 0) Fail(static_cast<int>(written), "writing the lock file " + *host, where);
    return taken;
  }
}

bool RunLock::Held(const Host& host_of_run, std::string_view dos_path) {
  Volume& volume = host_of_run.volume();
  auto host = ResolveDosPath(host_of_run, dos_path);
  if (!host) return false;
  int fd = volume.Open(*host, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat kind {};
  if (volume.StatusOf(fd, kind) != 0 || !S_ISREG(kind.st_mode)) {
    volume.Close(fd);
    return false;
  }
  short type = F_WRLCK;
  bool held = volume.TestOpenFileLock(fd, type, kLockStart, kLockLength) == 0 && type != F_UNLCK;
  volume.Close(fd);
  return held;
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
  // Removed while still locked, so that no other run can take the lock on
  // a file that is about to go.
  if (SameFile(*volume_, fd_, host_path_)) volume_->Remove(host_path_);
  volume_->Close(std::exchange(fd_, -1));
}

DirectoryLocks& DirectoryLocks::operator=(DirectoryLocks&& other) noexcept {
  if (this != &other) {
    for (const Held_& held : fds_) ::close(held.fd);
    fds_ = std::move(other.fds_);
    other.fds_.clear();
  }
  return *this;
}

DirectoryLocks::~DirectoryLocks() {
  for (const Held_& held : fds_) ::close(held.fd);
}

bool DirectoryLocks::Take(const std::string& host_directory) {
  int fd = ::open(host_directory.empty() ? "." : host_directory.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return true;
  }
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
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // lets the shared lock go
  return held;
}

}  // namespace korva
