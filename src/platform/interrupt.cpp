#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

#include "platform/error.h"

namespace korva {

namespace {
// Read by every thread of the run; lock-free atomics are safe to set in a
// signal handler. The first signal decides the ending, except that SIGHUP
// (the terminal gone) always does: then nothing may be written to it.
std::atomic<int> interrupt_signal{0};
std::atomic<bool> terminal_closed{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void Note(int signal_number) {
  if (signal_number == SIGHUP) {
    terminal_closed = true;
    interrupt_signal = SIGHUP;
    return;
  }
  int none = 0;
  interrupt_signal.compare_exchange_strong(none, signal_number);
}

extern "C" void OnInterrupt(int signal_number) {
  Note(signal_number);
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

void RequestRedraw() {
  resized = 1;
}

bool InterruptRequested() {
  return interrupt_signal != 0;
}

int InterruptSignal() {
  return interrupt_signal;
}

int InterruptExitCode() {
  const int signal_number = interrupt_signal;
  return signal_number == 0 || signal_number == SIGINT ? kBreak : 128 + signal_number;
}

std::string InterruptText() {
  switch (interrupt_signal.load()) {
    case SIGTERM:
      return "the run was ended by SIGTERM (a request to terminate)";
    case SIGHUP:
      return "the run was ended by SIGHUP: the terminal was closed";
    case 0:
    case SIGINT:
      return "the run was interrupted by Ctrl-C";
    default:
      return "the run was ended by signal " + std::to_string(interrupt_signal.load());
  }
}

void RequestInterrupt(int signal_number) {
  Note(signal_number);
}

void ClearInterrupt() {
  interrupt_signal = 0;
  terminal_closed = false;
}

bool TerminalClosed() {
  return terminal_closed;
}

void NoteTerminalClosed() {
  Note(SIGHUP);
}

void CheckInterrupt(std::source_location where) {
  if (interrupt_signal != 0) RaiseRuntimeError(InterruptExitCode(), InterruptText(), where);
}

}  // namespace korva
