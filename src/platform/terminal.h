// The host terminal: raw input without echo, bytes out, its size, and the
// restoring of its modes, cursor and colours on every way out of the program.
#pragma once

#include <termios.h>

#include <string_view>

#include "platform/keyboard.h"

namespace korva {

class HostTerminal {
 public:
  HostTerminal();  // takes standard input and output
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;
  ~HostTerminal();

  bool input_is_terminal() const { return input_tty_; }
  bool output_is_terminal() const { return output_tty_; }
  // The terminal's size; 80 x 25 when standard output is not a terminal.
  int columns() const;
  int rows() const;

  // Raw mode: keys one at a time, no echo; the interrupt key still signals.
  void EnterRawMode();
  // Puts the terminal back as it was found: modes, cursor, colours. Safe to
  // call more than once, and from a signal handler or at exit.
  void Restore();

  // Writes bytes to standard output; a failure is the run-time error 101.
  void Write(std::string_view bytes);
  // Reads bytes from standard input, waiting up to `timeout_ms` (-1: forever).
  // Returns the count; 0 on timeout; -1 at the end of the input.
  int Read(char* buffer, int size, int timeout_ms);

 private:
  bool input_tty_ = false;
  bool output_tty_ = false;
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

 private:
  // Reads what is available (waiting up to timeout_ms); false at end of input.
  bool Fill(int timeout_ms);
  HostTerminal& terminal_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace korva
