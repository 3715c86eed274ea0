// Ctrl-C, SIGTERM and SIGHUP. A signal that ends the run only raises a flag;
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

void InstallInterruptHandlers();
// True once after the terminal has been resized (SIGWINCH), or the program
// continued after it was stopped (SIGCONT), since the last call: the whole
// screen is to be drawn again.
bool TakeResize();
// Asks for the whole screen to be drawn again (safe in a signal handler).
void RequestRedraw();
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
// For tests: raise the flag as the signal handler would (SIGINT: Ctrl-C).
void RequestInterrupt(int signal_number = SIGINT);
void ClearInterrupt();

// The terminal has gone (SIGHUP, or a console write failed with EIO): the
// run ends as at an interrupt, and nothing more is written to the terminal.
bool TerminalClosed();
// Marks the terminal closed and asks the run to end as SIGHUP does.
void NoteTerminalClosed();

}  // namespace korva
