// The signals of the terminal the program runs on: Ctrl-C, SIGTERM, SIGHUP
// and SIGQUIT (Ctrl-\) raise the host's interrupt flag
// (platform/host/interrupt.h), a SIGHUP whose terminal has gone marking it
// closed too; a resize (SIGWINCH) asks for the whole screen to be drawn
// again, and a closed pipe on standard output (SIGPIPE) is a failed write,
// not the end.
#pragma once

#include <csignal>

namespace korva {

void InstallInterruptHandlers();
// True once after the terminal has been resized (SIGWINCH), or the program
// continued after it was stopped (SIGCONT), since the last call: the whole
// screen is to be drawn again.
bool TakeResize();
// Asks for the whole screen to be drawn again (safe in a signal handler).
void RequestRedraw();

// While one is alive, Ctrl-Z (SIGTSTP) waits: the program is not stopped in
// the middle of what it holds one for (the commit, which would keep a BBS
// out of the files not yet put in place, with the installation half
// converted, for as long as it stays stopped). A stop that came meanwhile is
// made when it ends, as Ctrl-Z would have made it. Made and ended on the
// thread that owns the terminal, innermost first; any thread may take the
// signal meanwhile.
class StopsHeld {
 public:
  StopsHeld();
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace korva
