// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT, as the host sees them: the flag that
// the terminal's signal handlers (platform/terminal/signals.h) raise, and
// that every file operation looks at. A signal that ends the run only raises
// it; the program stops at the next file or console operation with a
// run-time error, so it never ends in the middle of a write: error 255 for
// Ctrl-C (as DOS reported a break), 128 + the signal's number for the others
// (143 for SIGTERM, 129 for SIGHUP, 131 for SIGQUIT), as a shell reports a
// program a signal ended. A terminal that has gone (SIGHUP with the terminal
// closed, or a console write that fails because it has gone) is marked
// closed too: nothing more is written to it.
#pragma once

#include <csignal>
#include <source_location>
#include <string>

namespace korva {

bool InterruptRequested();
// The exit code of that ending: 255 for Ctrl-C (or none), 128 + the signal's
// number for any other.
int InterruptExitCode();
// What ended the run, in words ("the run was interrupted by Ctrl-C").
std::string InterruptText();
// A signal's name as the sysop knows it: "Ctrl-C", "SIGTERM", "SIGHUP",
// "SIGQUIT", "signal N".
std::string SignalName(int signal_number);
// Raises the run-time error of the ending when an interrupt has been requested.
void CheckInterrupt(std::source_location where = std::source_location::current());
// Raises the flag, as the signal handlers do (safe in a signal handler:
// lock-free atomics only); tests call it too (SIGINT: Ctrl-C).
void RequestInterrupt(int signal_number = SIGINT);
void ClearInterrupt();
// The signal that asked the run to end, taken: the flag is lowered, so that
// a run that finished what it may not leave half done (the commit) can end
// in order, with the exit code the signal asks for. A closed terminal stays
// closed. 0 for none.
int TakeInterrupt();

// The terminal has gone (SIGHUP, or a console write failed with EIO): the
// run ends as at an interrupt, and nothing more is written to the terminal.
bool TerminalClosed();
// Marks the terminal closed and asks the run to end as SIGHUP does.
void NoteTerminalClosed();

}  // namespace korva
