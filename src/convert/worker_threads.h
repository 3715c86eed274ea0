// How many of the run's threads a stage gives work whose pieces do not
// depend on each other (message areas, file lists, the read-back's checks):
// ThreadsFor (convert/ordered_work.h) for the run's host.
#pragma once

#include <cstddef>

#include "convert/ordered_work.h"
#include "convert/run.h"

namespace korva {

// The host's setting (KORVA_THREADS) or one a usable processor, at most
// `most` and `jobs`, at least 1; 1 (in turn) when the run's volume is not to
// be shared between threads (a test's volume).
inline std::size_t WorkerThreadsFor(const Run& run, std::size_t jobs, std::size_t most) {
  return ThreadsFor(run.host, jobs, most);
}

}  // namespace korva
