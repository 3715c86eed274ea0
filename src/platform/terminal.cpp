/*
 * Drives the host terminal and turns its input into keys. The HostTerminal constructor settles
 * where screens and log go, EnterRawMode saves the modes it changes, and Restore undoes them from
 * the destructor or at exit. For input, ReadKey and KeyPressed call Fill, which passes bytes from
 * HostTerminal::Read to the decoder and remembers when input has ended.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/interrupt.h"

namespace korva {

namespace {

// The terminal to restore when the program ends by any road.
HostTerminal* active_terminal = nullptr;

// exit() does not unwind the stack, so a local HostTerminal's destructor would not run; this
// handler covers that way out.
void RestoreAtExit() {
  if (active_terminal != nullptr) active_terminal->Restore();
}

winsize WindowSize(int fd) {
  winsize size{};
  // A failed query gives zeros, which columns() and rows() replace with 80 and 25.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
  return size;
}

// write may take only part: if 6 of 10 bytes go, the loop sends the other 4. A result of 0 counts
// as failure, so the loop cannot spin.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseRuntimeError(kDiskWriteError, "writing to the console failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

HostTerminal::HostTerminal()
    : input_tty_(isatty(STDIN_FILENO) == 1), output_tty_(isatty(STDOUT_FILENO) == 1) {
  output_fd_ = STDOUT_FILENO;
  if (!output_tty_) {
    logging_ = true;
    // O_NOCTTY keeps the open from acquiring a controlling terminal.
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && isatty(tty) == 1) {
      output_fd_ = tty;
      own_output_fd_ = true;
      output_tty_ = true;
    } else if (tty >= 0) {
      ::close(tty);
    }
  }
  if (active_terminal == nullptr) {
    active_terminal = this;
    std::atexit(RestoreAtExit);
  }
}

HostTerminal::~HostTerminal() {
  // Restore writes to output_fd_, so it must come before the close. Clearing active_terminal then
  // keeps the exit handler off a destroyed object.
  Restore();
  if (active_terminal == this) active_terminal = nullptr;
  if (own_output_fd_) ::close(output_fd_);
}

int HostTerminal::columns() const {
  if (!output_tty_) return 80;
  winsize size = WindowSize(output_fd_);
  return size.ws_col == 0 ? 80 : size.ws_col;
}

int HostTerminal::rows() const {
  if (!output_tty_) return 25;
  winsize size = WindowSize(output_fd_);
  return size.ws_row == 0 ? 25 : size.ws_row;
}

void HostTerminal::EnterRawMode() {
  // A second call must not get past here, or saved_ would be overwritten with the raw modes.
  if (!input_tty_ || raw_) return;
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios raw = saved_;
  // ISIG stays set, so Ctrl-C still raises its signal. With ICRNL off, Enter arrives as CR; with
  // IXON off, Ctrl-S and Ctrl-Q arrive as keys.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) raw_ = true;
}

void HostTerminal::Restore() {
  if (output_tty_) {
    // Default colours, the terminal's own cursor style, cursor shown.
    static constexpr char kReset[] = "\x1b[0m\x1b[0 q\x1b[?25h";
    ssize_t ignored = ::write(output_fd_, kReset, sizeof kReset - 1);
    (void)ignored;
  }
  // raw_ is set only after the modes were really changed, so saved_ is valid here.
  if (raw_) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    raw_ = false;
  }
}

void HostTerminal::Write(std::string_view bytes) {
  if (output_tty_) WriteAll(output_fd_, bytes);
}

void HostTerminal::WriteLog(std::string_view bytes) {
  if (!logging_) return;
  try {
    WriteAll(STDOUT_FILENO, bytes);
  } catch (const RuntimeError&) {
    // The reader went away (korva | head): the run goes on without its log.
    logging_ = false;
    log_cut_ = true;
  }
}

int HostTerminal::Read(char* buffer, int size, int timeout_ms) {
  pollfd wait{STDIN_FILENO, POLLIN, 0};
  int ready = poll(&wait, 1, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) CheckInterrupt();
    return 0;
  }
  if (ready == 0) return 0;
  ssize_t n = ::read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
  if (n < 0) {
    if (errno == EINTR) CheckInterrupt();
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
  }
  // read gives 0 at the end of input, but callers take 0 as nothing yet, so the end becomes -1.
  return n == 0 ? -1 : static_cast<int>(n);
}

// True means only that input has not ended, not that a key came.
bool TerminalKeyboard::Fill(int timeout_ms) {
  if (ended_) return false;
  char buffer[256];
  int n = terminal_.Read(buffer, sizeof buffer, timeout_ms);
  if (n < 0) {
    ended_ = true;
    // Releases a held partial sequence: a last lone Esc is still delivered before ReadKey throws
    // InputEnded.
    decoder_.Feed({}, true);
    return false;
  }
  if (n == 0) {
    // Nothing more came: a lone Esc on a terminal is the Esc key.
    if (terminal_.input_is_terminal() && decoder_.HasPartial()) decoder_.Feed({}, true);
    return true;
  }
  decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), false);
  return true;
}

char TerminalKeyboard::ReadKey() {
  while (decoder_.Empty()) {
    CheckInterrupt();
    // While part of an escape sequence waits, give the rest 50 ms to arrive.
    int timeout = decoder_.HasPartial() ? 50 : 250;
    // The final Fill may have released keys, so the end is reported only when none are left.
    if (!Fill(timeout) && decoder_.Empty()) throw InputEnded();
    if (decoder_.Empty() && idle_) idle_();
  }
  return decoder_.Pop();
}

bool TerminalKeyboard::KeyPressed() {
  if (decoder_.Empty()) Fill(0);
  return !decoder_.Empty();
}

// Reads until a pass yields no key, since one Fill takes at most 256 bytes: 300 waiting letters
// need two passes, and a third finds nothing.
void TerminalKeyboard::Flush() {
  if (!terminal_.input_is_terminal()) return;  // scripted keys are never discarded
  while (Fill(0) && !decoder_.Empty()) decoder_.Clear();
  decoder_.Clear();
}

}  // namespace korva
