// One run at a time: a run holds the main directory of the installation it
// converts into locked (flock on the directory) for as long as it runs. A
// second run that asks for the same directory is refused at once, in this
// process too. The lock belongs to the open directory, not to its name or
// to the process, so it holds whether DOS file sharing is loaded or not (it
// guards korva's own runs, not a BBS's files), and it makes no file: a run
// that is killed leaves nothing behind.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

class Host;
class Volume;

class RunLock {
 public:
  // The lock file that runs of earlier versions held in the main directory.
  // No run holds it now: one that is found there is removed when the lock
  // is taken.
  static constexpr const char* kOldLockFile = "KORVA.LCK";

  // Locks the directory at the DOS path; nothing when another run holds it.
  // A directory that is not there or cannot be locked is the run-time error.
  static std::optional<RunLock> Take(const Host& host, std::string_view dos_directory,
                                     std::source_location where = std::source_location::current());
  // True when a run holds the directory now; nothing is made or changed.
  static bool Held(const Host& host, std::string_view dos_directory);

  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&& other) noexcept;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  // Lets go of the lock.
  ~RunLock();

  const std::string& host_path() const { return host_path_; }

 private:
  RunLock(Volume& volume, int fd, std::string host_path)
      : volume_(&volume), fd_(fd), host_path_(std::move(host_path)) {}
  void Release();

  Volume* volume_ = nullptr;  // the volume the directory was opened through
  int fd_ = -1;
  std::string host_path_;
};

// The directories a run writes into, held for as long as it runs: a second
// run that would write into one of them (through another CONFIG.TG, a link,
// another spelling) is refused at once. A directory this process holds with
// its RunLock is passed over (that lock covers it). Each directory itself is locked
// (flock on the directory, which belongs to the open directory, not to any
// name), so nothing is made in it and nothing is left behind by a run that
// was killed.
class DirectoryLocks {
 public:
  // The locks are taken through `volume`, which must outlive them.
  explicit DirectoryLocks(Volume& volume) : volume_(&volume) {}
  DirectoryLocks(DirectoryLocks&& other) noexcept
      : volume_(other.volume_), fds_(std::move(other.fds_)) {}
  DirectoryLocks& operator=(DirectoryLocks&& other) noexcept;
  DirectoryLocks(const DirectoryLocks&) = delete;
  DirectoryLocks& operator=(const DirectoryLocks&) = delete;
  ~DirectoryLocks();

  // Locks the host directory (one already held by this set is passed
  // over); false when another run holds it. A directory that cannot be
  // opened is left to the run's own checks; one whose file system takes no
  // such lock is passed over.
  bool Take(const std::string& host_directory);
  // True when a run holds the host directory now. The test takes a shared
  // lock for an instant, which stops no run but one starting in that instant.
  static bool Held(Volume& volume, const std::string& host_directory);

 private:
  struct Held_ {
    int fd;
    unsigned long long device, inode;
  };
  Volume* volume_;
  std::vector<Held_> fds_;
};

}  // namespace korva
