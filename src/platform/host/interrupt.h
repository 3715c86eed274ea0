// Ctrl-C, SIGTERM and SIGHUP, as the host sees them: the flag that the
// terminal's signal handlers (platform/terminal/signals.h) raise, and that
// every file operation looks at. A signal that ends the run only raises it;
// the program stops at the next file or console operation with a run-time
// error, so it never ends in the middle of a write: error 255 for Ctrl-C (as
// DOS reported a break), 128 + the signal's number for the others (143 for
// SIGTERM, 129 for SIGHUP), as a shell reports a program a signal ended.
// SIGHUP, like a console write that fails because the terminal has gone,
// also marks the terminal closed: nothing more is written to it.
#pragma once

#include <csignal>
#include <source_location>
#include <string>

namespace korva {

bool InterruptRequested();
// The signal that asked the run to end (SIGINT, SIGTERM, SIGHUP); 0 for none.
int InterruptSignal();
// The exit code of that ending: 255 for Ctrl-C (or none), 128 + the signal's
// number for any other.
int InterruptExitCode();
// What ended the run, in words ("the run was interrupted by Ctrl-C").
std::string InterruptText();
// Raises the run-time error of the ending when an interrupt has been requested.
void CheckInterrupt(std::source_location where = std::source_location::current());
// Raises the flag, as the signal handlers do (safe in a signal handler:
// lock-free atomics only); tests call it too (SIGINT: Ctrl-C).
void RequestInterrupt(int signal_number = SIGINT);
void ClearInterrupt();

// The terminal has gone (SIGHUP, or a console write failed with EIO): the
// run ends as at an interrupt, and nothing more is written to the terminal.
bool TerminalClosed();
// Marks the terminal closed and asks the run to end as SIGHUP does.
void NoteTerminalClosed();

}  // namespace korva
