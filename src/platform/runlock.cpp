#include "platform/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dospath.h"
#include "platform/error.h"

namespace korva {

namespace {

// The lock: byte 0 of the lock file, held by the open file (not the
// process), so that another open of the same file is refused even in this
// process, and closing some other handle of the file lets nothing go.
struct flock FirstByte(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return lock;
}

bool SameFile(int fd, const std::string& host_path) {
  struct stat open_file;
  struct stat named;
  return fstat(fd, &open_file) == 0 && stat(host_path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

[[noreturn]] void Fail(int error_number, const std::string& what, std::source_location where) {
  int code = DosErrorFromErrno(error_number);
  RaiseRuntimeError(code, what + ": " + DosErrorText(code), where);
}

}  // namespace

std::optional<RunLock> RunLock::Take(const Host& host_of_run, std::string_view dos_path,
                                     std::string_view holder, std::source_location where) {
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
  if (stat(host->c_str(), &st) != 0 &&
      stat(directory.empty() ? "." : directory.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) {
    RaiseRuntimeError(kAccessDenied,
                      "making the lock file " + *host + ": the directory is read-only", where);
  }
  for (;;) {
    int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM) && ::access(host->c_str(), F_OK) == 0) {
      // A lock file this user may not open, left by a run of another user
      // (root) that was killed: it blocks nothing unless a run holds it now.
      if (Held(host_of_run, dos_path)) return std::nullopt;
      if (::unlink(host->c_str()) == 0) continue;
      Fail(errno, "removing the lock file " + *host + ", left by a run of another user", where);
    }
    if (fd < 0) Fail(errno, "making the lock file " + *host, where);
    struct stat kind {};
    if (::fstat(fd, &kind) == 0 && !S_ISREG(kind.st_mode)) {
      ::close(fd);
      RaiseRuntimeError(kAccessDenied, "making the lock file " + *host + ": it is not a file",
                        where);
    }
    struct flock lock = FirstByte(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      int error = errno;
      ::close(fd);
      if (error == EAGAIN || error == EACCES) return std::nullopt;
      Fail(error, "locking " + *host, where);
    }
    // The run before may have removed the file between the open and the
    // lock: then the lock is on a file no one else will see; take it again.
    if (!SameFile(fd, *host)) {
      ::close(fd);
      continue;
    }
    RunLock taken(fd, *host);
    // Who holds it, for a sysop who finds the file.
    std::string text = std::string(holder) + ", process " + std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0) {
      Fail(errno, "writing the lock file " + *host, where);
    }
    return taken;
  }
}

bool RunLock::Held(const Host& host_of_run, std::string_view dos_path) {
  auto host = ResolveDosPath(host_of_run, dos_path);
  if (!host) return false;
  int fd = ::open(host->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat kind {};
  if (::fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
    ::close(fd);
    return false;
  }
  struct flock lock = FirstByte(F_WRLCK);
  bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

RunLock::RunLock(RunLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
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

void RunLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so that no other run can take the lock on
  // a file that is about to go.
  if (SameFile(fd_, host_path_)) ::unlink(host_path_.c_str());
  ::close(std::exchange(fd_, -1));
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
