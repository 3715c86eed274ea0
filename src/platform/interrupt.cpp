#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

#include "platform/error.h"

namespace korva {

namespace {
// Read by every thread of the run; a lock-free atomic is safe to set in a
// signal handler.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void OnInterrupt(int) {
  interrupted = true;
}
volatile std::sig_atomic_t resized = 0;
extern "C" void OnResize(int) {
  resized = 1;
}
}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key read returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A closed pipe on standard output is a failed write, not the end of the
  // program (which would leave the terminal in raw mode).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A resize restarts what it interrupts (a region lock's wait among them);
  // a key wait (poll) wakes all the same, and the screen is drawn again.
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
}

bool TakeResize() {
  if (resized == 0) return false;
  resized = 0;
  return true;
}

bool InterruptRequested() {
  return interrupted;
}
void RequestInterrupt() {
  interrupted = true;
}
void ClearInterrupt() {
  interrupted = false;
}

void CheckInterrupt(std::source_location where) {
  if (interrupted) RaiseRuntimeError(kBreak, "the run was interrupted by Ctrl-C", where);
}

}  // namespace korva
