#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <utility>

namespace korva {

std::size_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned known = std::thread::hardware_concurrency();
  return known > 0 ? known : 1;
}

std::thread StartWorkerThread(std::function<void()> body) {
  // A new thread takes the signal mask of the one that starts it: block
  // everything for the start, then put the starter's mask back.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&before};
  return std::thread(std::move(body));
}

}  // namespace korva
