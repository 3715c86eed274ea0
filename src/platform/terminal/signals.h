// The signals of the terminal the program runs on: Ctrl-C, SIGTERM and
// SIGHUP raise the host's interrupt flag (platform/host/interrupt.h), a
// resize (SIGWINCH) asks for the whole screen to be drawn again, and a
// closed pipe on standard output (SIGPIPE) is a failed write, not the end.
#pragma once

namespace korva {

void InstallInterruptHandlers();
// True once after the terminal has been resized (SIGWINCH), or the program
// continued after it was stopped (SIGCONT), since the last call: the whole
// screen is to be drawn again.
bool TakeResize();
// Asks for the whole screen to be drawn again (safe in a signal handler).
void RequestRedraw();

}  // namespace korva
