/*
 * Keeps the run's pending ending in two lock-free atomics, one for the signal number and one for a
 * closed terminal. Signals are noted through RequestInterrupt or NoteTerminalClosed; nothing stops
 * until a thread calls CheckInterrupt, which turns the number into an exit code and text and
 * raises the error. The number stays set until ClearInterrupt or TakeInterrupt lowers it, so each
 * check before that raises again.
 */
#include "platform/host/interrupt.h"

#include <atomic>
#include <csignal>

#include "platform/host/error.h"

namespace korva {

namespace {
// Read by every thread of the run; lock-free atomics are safe to set in a
// signal handler. The first signal decides the ending, except that a closed
// terminal always does: then nothing may be written to it.
std::atomic<int> interrupt_signal{0};
std::atomic<bool> terminal_closed{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Stores the number only while the flag is still 0: SIGTERM arriving after SIGINT leaves 2 in
// place.
void Note(int signal_number) {
  int none = 0;
  interrupt_signal.compare_exchange_strong(none, signal_number);
}

}  // namespace

bool InterruptRequested() {
  return interrupt_signal != 0;
}

int InterruptExitCode() {
  const int signal_number = interrupt_signal;
  // SIGINT is singled out because the sum would give 130 for it.
  return signal_number == 0 || signal_number == SIGINT ? kBreak : 128 + signal_number;
}

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "Ctrl-C";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

std::string InterruptText() {
  switch (interrupt_signal.load()) {
    case SIGTERM:
      return "the run was ended by SIGTERM (a request to terminate)";
    case SIGHUP:
      return terminal_closed ? "the run was ended by SIGHUP: the terminal was closed"
                             : "the run was ended by SIGHUP (a hangup)";
    case SIGQUIT:
      return "the run was ended by SIGQUIT (a request to quit, Ctrl-\\)";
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

int TakeInterrupt() {
  // Reading and lowering are one atomic step, so a signal landing between them cannot be lost.
  return interrupt_signal.exchange(0);
}

bool TerminalClosed() {
  return terminal_closed;
}

void NoteTerminalClosed() {
  // Set before the signal, so a thread that sees this SIGHUP also finds the terminal closed. The
  // plain store below replaces an earlier signal, which Note would keep.
  terminal_closed = true;
  interrupt_signal = SIGHUP;
}

void CheckInterrupt(std::source_location where) {
  if (interrupt_signal != 0) RaiseRuntimeError(InterruptExitCode(), InterruptText(), where);
}

}  // namespace korva
