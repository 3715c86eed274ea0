// The host terminal: raw input without echo, bytes out, its size, and the
// restoring of its modes, cursor and colours on every way out of the program.
//
// The screens go to standard output when it is a terminal. When it is not
// (korva | tee log), they go to the controlling terminal (/dev/tty), and
// standard output takes the plain-text log of the run; with no controlling
// terminal either, there are no screens, only the log.
#pragma once

#include <termios.h>

#include <functional>
#include <string_view>

#include "platform/keyboard.h"

namespace korva {

class HostTerminal {
 public:
  HostTerminal();  // takes standard input and output, or the controlling terminal
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;
  ~HostTerminal();

  bool input_is_terminal() const { return input_tty_; }
  // The screens are drawn on a terminal.
  bool output_is_terminal() const { return output_tty_; }
  // Standard output is no terminal: it takes the plain-text log.
  bool logging() const { return logging_; }
  // The terminal's size; 80 x 25 when there is no terminal to draw on.
  int columns() const;
  int rows() const;

  // Raw mode: keys one at a time, no echo; the interrupt key still signals.
  void EnterRawMode();
  // Puts the terminal back as it was found: modes, cursor, colours. Safe to
  // call more than once, and from a signal handler or at exit.
  void Restore();

  // Writes bytes to the terminal the screens are drawn on; a failure is the
  // run-time error 101.
  void Write(std::string_view bytes);
  // Writes bytes of the log to standard output. When that fails (the pipe's
  // reader has gone), the log stops and the run goes on.
  void WriteLog(std::string_view bytes);
  bool log_cut() const { return log_cut_; }
  // Reads bytes from standard input, waiting up to `timeout_ms` (-1: forever).
  // Returns the count; 0 on timeout; -1 at the end of the input.
  int Read(char* buffer, int size, int timeout_ms);

 private:
  bool input_tty_ = false;
  bool output_tty_ = false;
  bool logging_ = false;
  bool log_cut_ = false;
  int output_fd_ = -1;  // where the screens go: standard output or /dev/tty
  bool own_output_fd_ = false;
  bool raw_ = false;
  struct termios saved_ {};
};

// The keyboard on standard input: a terminal (typed-ahead keys can be
// discarded) or a pipe or file (keys taken in order, nothing discarded).
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(HostTerminal& terminal) : terminal_(terminal) {}
  char ReadKey() override;
  bool KeyPressed() override;
  void Flush() override;
  // Called whenever a wait for a key wakes without one (every 250 ms, or at
  // a signal such as a resize of the terminal).
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }

 private:
  // Reads what is available (waiting up to timeout_ms); false at end of input.
  bool Fill(int timeout_ms);
  HostTerminal& terminal_;
  std::function<void()> idle_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace korva
