// The host terminal: raw input without echo, bytes out, its size, and the
// restoring of its modes, cursor and colours on every way out of the program.
//
// The screens go to standard output when it is a terminal. When it is not
// (korva | tee log), they go to the controlling terminal (/dev/tty), and
// standard output takes the plain-text log of the run; with no controlling
// terminal either, there are no screens, only the log.
//
// What the terminal can do comes from terminfo (platform/terminal/terminal_capabilities.h).
// One that cannot move its cursor (TERM=dumb) gets the plain-text form of
// the screens, with the prompts. Ctrl-Z puts the terminal back as it was
// found while the program is stopped; on `fg` it is taken again and the
// whole screen drawn anew. A terminal that goes away (closed, SIGHUP, a
// write failing with EIO) ends the run as an interrupt does, and nothing
// more is written to it.
#pragma once

#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal_capabilities.h"

namespace korva {

class HostTerminal {
 public:
  // Takes standard input and output, or the controlling terminal; `type` is
  // the terminal type (TERM), `utf8` whether the locale's characters are UTF-8.
  explicit HostTerminal(const std::string& type = "", bool utf8 = true);
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;
  ~HostTerminal();

  bool input_is_terminal() const { return input_tty_; }
  // The screens are drawn on a terminal.
  bool output_is_terminal() const { return output_tty_; }
  // Standard output is no terminal: it takes the plain-text log.
  bool logging() const { return logging_; }
  // The screens are drawn on the controlling terminal, standard output
  // going elsewhere (korva > log).
  bool screens_apart() const { return own_output_fd_; }
  // The log goes to `sink` (--log FILE) instead of standard output; the sink
  // returns false when it could not write, and the log then stops.
  void SetLogSink(std::function<bool(std::string_view)> sink);
  const TerminalCapabilities& capabilities() const { return capabilities_; }
  // The screens can be drawn: a terminal that can move its cursor anywhere.
  bool addressable() const { return output_tty_ && capabilities_.addressable; }
  // The terminal type is one terminfo knows (or there is no terminal).
  bool type_known() const { return type_known_; }
  const std::string& type() const { return type_; }
  // The PC characters may be drawn as their UTF-8 glyphs.
  bool utf8() const { return utf8_; }
  // The terminal's size; 80 x 25 when there is no terminal to draw on.
  int columns() const;
  int rows() const;

  // Raw mode: keys one at a time, no echo; the interrupt key still signals.
  void EnterRawMode();
  // Puts the terminal back as it was found: modes, cursor, colours. Safe to
  // call more than once, and from a signal handler or at exit.
  void Restore();

  // Writes bytes to the terminal the screens are drawn on; a failure is the
  // run-time error 101, or, when the terminal has gone (EIO), the ending of
  // SIGHUP (129). Once the terminal is closed nothing is written.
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
  TerminalCapabilities capabilities_;
  std::string type_;
  bool type_known_ = true;
  bool utf8_ = true;
  std::function<bool(std::string_view)> log_sink_;
};

// The keyboard on standard input: a terminal (typed-ahead keys can be
// discarded) or a pipe or file (keys taken in order, nothing discarded).
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(HostTerminal& terminal) : terminal_(terminal) {}
  char ReadKey() override;
  bool KeyPressed() override;
  void Flush() override;
  bool Typed() const override { return terminal_.input_is_terminal(); }
  // Called whenever a wait for a key wakes without one (every 250 ms, or at
  // a signal such as a resize of the terminal).
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }
  // While `hold` says true (the screen is not shown: the terminal is too
  // small), keys typed wait; they are taken once it says false again.
  void SetHold(std::function<bool()> hold) { hold_ = std::move(hold); }

 private:
  // Reads what is available (waiting up to timeout_ms); false at end of input.
  bool Fill(int timeout_ms);
  HostTerminal& terminal_;
  bool Held() const { return hold_ && hold_(); }
  std::function<void()> idle_;
  std::function<bool()> hold_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace korva
