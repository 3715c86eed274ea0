#include "convert/worker_threads.h"

#include <algorithm>

#include "platform/threads.h"

namespace korva {

std::size_t WorkerThreadsFor(const Run& run, std::size_t jobs, std::size_t most) {
  if (!run.host.volume().SharedByThreads()) return 1;
  std::size_t threads =
      run.host.settings.threads != 0 ? run.host.settings.threads : UsableProcessors();
  return std::max<std::size_t>(1, std::min({threads, most, jobs}));
}

}  // namespace korva
