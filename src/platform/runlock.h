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

}  // namespace korva
