#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host/interrupt.h"

namespace korva {

namespace {

// The terminal still answers: standard input or output, or the process's
// controlling terminal, is one that has not hung up (a hung-up terminal
// fails every request with EIO, and the session has lost it). Only calls
// that are safe in a signal handler.
bool TerminalAnswers() {
  termios modes;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (tcgetattr(fd, &modes) == 0) return true;
  }
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (tty < 0) return false;
  const bool answers = tcgetattr(tty, &modes) == 0;
  close(tty);
  return answers;
}

extern "C" void OnInterrupt(int signal_number) {
  const int saved_errno = errno;
  // SIGHUP from a terminal that has gone marks it closed; one sent while the
  // terminal is still there (kill -HUP) ends the run as SIGTERM does, and
  // the terminal is put back as it was found.
  if (signal_number == SIGHUP && !TerminalAnswers()) {
    NoteTerminalClosed();
  } else {
    RequestInterrupt(signal_number);
  }
  errno = saved_errno;
}
volatile std::sig_atomic_t resized = 0;
extern "C" void OnResize(int) {
  resized = 1;
}

// A stop held back (SIGTSTP while a StopsHeld is alive) waits to be made.
volatile std::sig_atomic_t stop_waiting = 0;
extern "C" void OnStopHeld(int) {
  stop_waiting = 1;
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
  sigaction(SIGQUIT, &action, nullptr);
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

StopsHeld::StopsHeld() {
  struct sigaction wait {};
  wait.sa_handler = OnStopHeld;
  sigemptyset(&wait.sa_mask);
  wait.sa_flags = SA_RESTART;  // the work held for goes on undisturbed
  sigaction(SIGTSTP, &wait, &previous_);
}

StopsHeld::~StopsHeld() {
  // The stop as Ctrl-Z makes it: through the program's own handler (which
  // gives the terminal back first), or the default action; within another
  // hold, that hold's (which holds it again).
  sigaction(SIGTSTP, &previous_, nullptr);
  if (stop_waiting != 0) {
    stop_waiting = 0;
    raise(SIGTSTP);
  }
}

}  // namespace korva
