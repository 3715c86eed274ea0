// Ctrl-C. The terminal's interrupt key (and SIGTERM, SIGHUP) only raise a
// flag; the program stops at the next file or console operation with the
// run-time error 255, so it never ends in the middle of a write.
#pragma once

#include <source_location>

namespace korva {

void InstallInterruptHandlers();
// True once after the terminal has been resized (SIGWINCH) since the last call.
bool TakeResize();
bool InterruptRequested();
// Raises the run-time error 255 when an interrupt has been requested.
void CheckInterrupt(std::source_location where = std::source_location::current());
// For tests: raise the flag as the signal handler would.
void RequestInterrupt();
void ClearInterrupt();

}  // namespace korva
