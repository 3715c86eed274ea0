// Write leases on the files of a message base, and the keeper that gives
// them up as soon as another program wants one of the files.
//
// The host grants a write lease on an open file only while nothing else has
// the file open: no other program, and no other handle of this one. While
// the lease is held, a program that opens the file is kept waiting until the
// holder gives the lease up (at the longest, the host's lease-break time).
// A message base writer that holds leases on all of a base's files knows
// that no other program can see the base, and may keep its lock and hold its
// writes over many messages. The keeper's thread looks at the leases every
// millisecond; when another program asks to open one of the files, it calls
// the claim's `give_up` (under the claim's mutex: the holder writes what it
// holds and lets the base's lock go) and then ends every lease of the claim,
// so that the other program finds the base complete and unlocked.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korva {

class LeaseKeeper {
 public:
  class Claim {
   public:
    // Held by the holder while it uses what give_up touches, and by the
    // keeper while it gives the claim up.
    std::mutex& mutex() { return mutex_; }
    // Whether the leases are still held (read under mutex()).
    bool held() const { return held_; }

   private:
    friend class LeaseKeeper;
    std::mutex mutex_;
    std::vector<int> descriptors_;
    std::function<void()> give_up_;
    bool held_ = true;
  };

  LeaseKeeper() = default;
  LeaseKeeper(const LeaseKeeper&) = delete;
  LeaseKeeper& operator=(const LeaseKeeper&) = delete;
  // Every claim must have been ended.
  ~LeaseKeeper();

  // Write leases on every one of the open `descriptors`, watched from now
  // on; nothing, and no lease, when one of them cannot be had.
  std::shared_ptr<Claim> Take(std::vector<int> descriptors, std::function<void()> give_up);
  // Ends a claim before its descriptors are closed: give_up is called (unless
  // the keeper has given the claim up already) and the leases ended. The
  // caller must not hold the claim's mutex.
  void End(const std::shared_ptr<Claim>& claim);

 private:
  void Watch();
  static void GiveUp(Claim& claim);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Claim>> claims_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace korva
