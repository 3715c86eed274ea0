// Threads of the program's own: how many processors it may run on, and a
// thread that leaves the signals the run answers (Ctrl-C, SIGTERM, SIGHUP,
// a resized terminal) to the thread that started the run, which keeps the
// terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace korva {

// The processors this process may run on (its affinity mask), at least 1.
std::size_t UsableProcessors();

// A new thread running `body`, with every signal blocked in it.
std::thread StartWorkerThread(std::function<void()> body);

}  // namespace korva
