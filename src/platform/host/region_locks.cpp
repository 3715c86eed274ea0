/*
 * Lock checks the new range against held_ before it asks the volume, and Unlock looks for the
 * exact pair that Lock recorded. Both change held_ only once the volume has agreed.
 */
#include "platform/host/region_locks.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace korva {

bool RegionLocks::Lock(Descriptor& file, std::int64_t offset, std::int64_t length) {
  if (!file.is_open() || length <= 0) return false;
  for (auto [start, len] : held_) {
    // Ranges are half-open: with 10 bytes held from 0, a lock at 9 is refused and one at 10 goes
    // on to the host.
    if (offset < start + len && start < offset + length) return false;  // already held here
  }
  Volume& volume = file.volume();
  if (int result = volume.Lock(file.fd(), F_WRLCK, offset, length); result != 0) {
    // A file open for reading only can hold a read lock.
    if (result != -EBADF || volume.Lock(file.fd(), F_RDLCK, offset, length) != 0) return false;
  }
  held_.emplace_back(offset, length);
  return true;
}

bool RegionLocks::Unlock(Descriptor& file, std::int64_t offset, std::int64_t length) {
  auto held = std::find(held_.begin(), held_.end(), std::make_pair(offset, length));
  if (!file.is_open() || held == held_.end()) return false;
  if (file.volume().Lock(file.fd(), F_UNLCK, offset, length) != 0) return false;
  held_.erase(held);
  return true;
}

}  // namespace korva
