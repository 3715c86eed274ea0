/*
 * Takes and releases a region lock on a file's first record, with a wait between tries, and keeps
 * one flag for whether it is held. LockScope relies on that flag: the outermost scope takes and
 * releases the lock, and nested ones leave it alone.
 */
#include "msgbase/baselock.h"

#include <string>

#include "platform/host/clock.h"
#include "platform/host/error.h"
#include "platform/host/interrupt.h"

namespace korva {

void BaseLock::Wait() {
  if (policy.wait) {
    policy.wait(policy.wait_milliseconds);
  } else {
    WaitMilliseconds(policy.wait_milliseconds);
  }
}

bool BaseLock::Lock(File& file) {
  if (!active()) return true;
  if (held_) return true;
  for (int attempt = 0;; ++attempt) {
    if (LockRegion(sharing_, file, 0, 1)) {
      held_ = true;
      // The flag is set first, so that a LockScope opened inside the callback counts as nested.
      if (on_lock) on_lock();
      return true;
    }
    // Ctrl-C stops the run while it waits for another program's lock, with
    // its own report, rather than seconds later as a lock violation.
    CheckInterrupt();
    // With 500 retries this is 501 tries and 500 waits of 10 ms, about 5 seconds.
    if (attempt >= policy.lock_retries) return false;
    Wait();
  }
}

bool BaseLock::Unlock(File& file) {
  if (!active()) return true;
  if (!held_) return true;
  for (int attempt = 0;; ++attempt) {
    if (UnlockRegion(sharing_, file, 0, 1)) {
      held_ = false;
      return true;
    }
    if (attempt >= policy.unlock_retries) return false;
    Wait();
  }
}

LockScope::LockScope(BaseLock& lock, File& file, std::source_location where)
    : lock_(lock), file_(file), took_(Take(lock, file, where)) {}

bool LockScope::Take(BaseLock& lock, File& file, std::source_location where) {
  if (!lock.active() || lock.held()) return false;
  if (!lock.Lock(file)) {
    RaiseRuntimeError(kLockViolation,
                      "locking " + file.host_path() + ": " + DosErrorText(kLockViolation), where);
  }
  return true;
}

LockScope::~LockScope() {
  if (took_) lock_.Unlock(file_);
}

}  // namespace korva
