// One run at a time: a lock file whose first byte a run holds locked for as
// long as it runs. A second run that asks for the same lock file is refused
// at once. The lock belongs to the open lock file, not to the file's name
// or to the process: a lock file left behind by a run that was killed
// blocks nothing, and the lock holds on this host whether DOS file sharing
// is loaded or not (it guards korva's own runs, not a BBS's files). The
// lock file is made, locked and removed through the run's volume.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korva {

class Host;
class Volume;

class RunLock {
 public:
  // Takes the lock file at the DOS path, making it when it is not there;
  // nothing when another run holds it. A lock file that cannot be made or
  // locked is the run-time error.
  static std::optional<RunLock> Take(const Host& host, std::string_view dos_path,
                                     std::string_view holder,
                                     std::source_location where = std::source_location::current());
  // True when a run holds the lock file now; nothing is made or changed.
  static bool Held(const Host& host, std::string_view dos_path);

  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&& other) noexcept;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  // Removes the lock file and lets go of the lock.
  ~RunLock();

  const std::string& host_path() const { return host_path_; }

 private:
  RunLock(Volume& volume, int fd, std::string host_path)
      : volume_(&volume), fd_(fd), host_path_(std::move(host_path)) {}
  void Release();

  Volume* volume_;  // the run's, which opened the lock file
  int fd_ = -1;
  std::string host_path_;
};

// The directories a run writes into, held for as long as it runs: a second
// run that would write into one of them (through another CONFIG.TG, a link,
// another spelling) is refused at once. Each directory itself is locked
// (flock on the directory, which belongs to the open directory, not to any
// name), so nothing is made in it and nothing is left behind by a run that
// was killed.
class DirectoryLocks {
 public:
  DirectoryLocks() = default;
  DirectoryLocks(DirectoryLocks&& other) noexcept : fds_(std::move(other.fds_)) {}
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
  static bool Held(const std::string& host_directory);

 private:
  struct Held_ {
    int fd;
    unsigned long long device, inode;
  };
  std::vector<Held_> fds_;
};

}  // namespace korva
