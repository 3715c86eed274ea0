/*
 * Holds write leases on sets of open files and surrenders a set once its lease no longer reads as
 * a write lease. Take leases the descriptors and queues a claim, starting the watching thread on
 * first use; Watch polls the queued claims, and End withdraws one. Both ways out meet in GiveUp.
 * The keeper's mutex guards the queue and the stop flag, each claim's own mutex guards its
 * surrender, and the two are never held together here.
 */
#include "platform/leases.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/threads.h"

namespace korva {

namespace {

// The host tells a lease holder that another program wants the file with
// SIGIO, whose default would end this program; the keeper asks instead.
void QuietLeaseSignal() {
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    struct sigaction action {};
    if (sigaction(SIGIO, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
      action.sa_handler = SIG_IGN;
      sigaction(SIGIO, &action, nullptr);
    }
  });
}

void EndLeases(const std::vector<int>& descriptors) {
  for (int fd : descriptors) fcntl(fd, F_SETLEASE, F_UNLCK);
}

}  // namespace

LeaseKeeper::~LeaseKeeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<LeaseKeeper::Claim> LeaseKeeper::Take(std::vector<int> descriptors,
                                                      std::function<void()> give_up) {
  QuietLeaseSignal();
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    if (fcntl(descriptors[i], F_SETLEASE, F_WRLCK) != 0) {
      // All or nothing: if the third descriptor is refused, i is 2 and the leases on descriptors 0
      // and 1 are ended.
      EndLeases({descriptors.begin(), descriptors.begin() + static_cast<std::ptrdiff_t>(i)});
      return nullptr;
    }
  }
  auto claim = std::make_shared<Claim>();
  claim->descriptors_ = std::move(descriptors);
  claim->give_up_ = std::move(give_up);
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) thread_ = StartWorkerThread([this] { Watch(); });
  claims_.push_back(claim);
  changed_.notify_all();
  return claim;
}

void LeaseKeeper::GiveUp(Claim& claim) {
  std::lock_guard hold(claim.mutex_);
  if (!claim.held_) return;
  // The callback runs while the leases still stand, so a waiting opener gets in only after it has
  // finished. Clearing held_ afterwards makes a later call return early.
  claim.give_up_();
  EndLeases(claim.descriptors_);
  claim.held_ = false;
}

void LeaseKeeper::End(const std::shared_ptr<Claim>& claim) {
  GiveUp(*claim);
  std::lock_guard lock(mutex_);
  std::erase(claims_, claim);
}

void LeaseKeeper::Watch() {
  for (;;) {
    std::vector<std::shared_ptr<Claim>> wanted;
    {
      std::unique_lock lock(mutex_);
      if (claims_.empty()) {
        changed_.wait(lock, [&] { return stopping_ || !claims_.empty(); });
      } else {
        changed_.wait_for(lock, std::chrono::milliseconds(1), [&] { return stopping_; });
      }
      if (stopping_) return;
      // A lease another program has asked for reads as one being given up.
      std::erase_if(claims_, [&](const std::shared_ptr<Claim>& claim) {
        bool asked = std::any_of(claim->descriptors_.begin(), claim->descriptors_.end(),
                                 [](int fd) { return fcntl(fd, F_GETLEASE) != F_WRLCK; });
        if (asked) wanted.push_back(claim);
        return asked;
      });
    }
    // Done after the keeper's mutex is released, so a slow callback does not block Take.
    for (const std::shared_ptr<Claim>& claim : wanted) GiveUp(*claim);
  }
}

}  // namespace korva
