#include "platform/terminal/signals.h"

#include <csignal>

#include "platform/host/interrupt.h"

namespace korva {

namespace {

extern "C" void OnInterrupt(int signal_number) {
  RequestInterrupt(signal_number);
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

}  // namespace korva
