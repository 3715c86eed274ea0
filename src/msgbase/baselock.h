// The region lock of a message base: a DOS region lock on
// the first byte of one file of the base, taken with retries 10 ms apart,
// with a flag so that operations nested inside one that holds the lock
// neither take nor release it.
//
// Two changes from the lock as DOS programs used it:
//  - Without DOS file sharing (FileSharing::share_present false) every lock
//    request would be refused, and each write would wait about five seconds
//    and then be skipped, losing every message. So without file sharing the
//    lock is not taken at all: Lock and Unlock succeed at once and the
//    writers write unlocked.
//  - A lock that another program holds past all retries is not skipped
//    silently: the operation that needed it raises the run-time error 33
//    (lock violation) before it writes anything (LockScope).
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>

#include "platform/host/file.h"
#include "platform/host/sharing.h"

namespace korva {

// How hard a lock is tried: the Parts' 500 retries to lock and 200 to unlock,
// 10 ms apart (WaitMilliseconds). Tests inject a short policy and a wait
// that only counts, or that lets the other program go.
struct LockPolicy {
  int lock_retries = 500;
  int unlock_retries = 200;
  std::uint16_t wait_milliseconds = 10;
  std::function<void(std::uint16_t milliseconds)> wait;  // empty: WaitMilliseconds
};

class BaseLock {
 public:
  explicit BaseLock(const FileSharing& sharing) : sharing_(sharing) {}

  // LockJamBase / LockSquishBase on `file` (record 0, count 1; the file is a
  // file of bytes): true at once when the flag is set; else one try and up
  // to lock_retries more, each after a wait; the flag is set on success.
  bool Lock(File& file);
  // UnlockJamBase / UnlockSquishBase: true at once when the flag is clear;
  // else one try and up to unlock_retries more; the flag is cleared on
  // success and stays set when every try fails.
  bool Unlock(File& file);

  // Whether this program holds the lock (always false without file sharing).
  bool held() const { return held_; }
  // Whether locks are taken at all (file sharing is available).
  bool active() const { return sharing_.share_present; }
  // The file is being closed: a lock on it goes with it.
  void Forget() { held_ = false; }

  LockPolicy policy;
  // Called each time the lock is taken (not when it is held already): while
  // this program did not hold it, another one may have written to the base.
  std::function<void()> on_lock;

 private:
  void Wait();

  const FileSharing& sharing_;
  bool held_ = false;
};

// One operation "under the lock": takes the lock unless it is already held
// (then it is a nested operation and leaves the lock alone), raises the
// run-time error 33 when the lock cannot be had, and on leaving releases the
// lock only when it took it.
class LockScope {
 public:
  LockScope(BaseLock& lock, File& file,
            std::source_location where = std::source_location::current());
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;
  ~LockScope();

  // Takes the lock unless it is held, as the constructor does; true when
  // this call took it. The caller lets it go.
  static bool Take(BaseLock& lock, File& file,
                   std::source_location where = std::source_location::current());

 private:
  BaseLock& lock_;
  File& file_;
  bool took_ = false;
};

}  // namespace korva
