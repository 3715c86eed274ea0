#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/host/error.h"
#include "platform/host/interrupt.h"
#include "platform/terminal/signals.h"

namespace korva {

namespace {

// The terminal to restore when the program ends by any road.
HostTerminal* active_terminal = nullptr;

void RestoreAtExit() {
  if (active_terminal != nullptr) active_terminal->Restore();
}

// What the stop and continue signals need, kept where a signal handler may
// read it: the descriptor, the modes to put back and to take again, and the
// bytes that give the terminal back its colours and cursor. Set while the
// terminal is in raw mode, from the one thread that owns the terminal.
struct SuspendState {
  int output_fd = -1;
  bool raw = false;
  struct termios saved {};
  struct termios raw_modes {};
  char reset[256] = {};
  std::size_t reset_length = 0;
};
SuspendState suspend_state;

extern "C" void OnSuspend(int) {
  const int saved_errno = errno;
  if (!TerminalClosed()) {
    if (suspend_state.output_fd >= 0 && suspend_state.reset_length > 0) {
      ssize_t ignored =
          ::write(suspend_state.output_fd, suspend_state.reset, suspend_state.reset_length);
      (void)ignored;
    }
    if (suspend_state.raw) tcsetattr(STDIN_FILENO, TCSANOW, &suspend_state.saved);
  }
  // Stop as the default action does, then go on here on SIGCONT.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  errno = saved_errno;
}

extern "C" void OnContinue(int) {
  const int saved_errno = errno;
  if (suspend_state.raw && !TerminalClosed()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &suspend_state.raw_modes);
  }
  RequestRedraw();
  errno = saved_errno;
}

void InstallSuspendHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction suspend {};
  suspend.sa_handler = OnSuspend;
  sigemptyset(&suspend.sa_mask);
  suspend.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &suspend, nullptr);
  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &resume, nullptr);
}

winsize WindowSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
  return size;
}

// Writes all of `bytes`; errno of the failure, or 0.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

HostTerminal::HostTerminal(const std::string& type, bool utf8)
    : input_tty_(isatty(STDIN_FILENO) == 1),
      output_tty_(isatty(STDOUT_FILENO) == 1),
      type_(type),
      utf8_(utf8) {
  output_fd_ = STDOUT_FILENO;
  if (!output_tty_) {
    logging_ = true;
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && isatty(tty) == 1) {
      output_fd_ = tty;
      own_output_fd_ = true;
      output_tty_ = true;
    } else if (tty >= 0) {
      ::close(tty);
    }
  }
  if (output_tty_) capabilities_ = LoadTerminalCapabilities(type_, &type_known_);
  if (active_terminal == nullptr) {
    active_terminal = this;
    std::atexit(RestoreAtExit);
  }
}

HostTerminal::~HostTerminal() {
  Restore();
  if (active_terminal == this) active_terminal = nullptr;
  if (own_output_fd_) ::close(output_fd_);
}

void HostTerminal::SetLogSink(std::function<bool(std::string_view)> sink) {
  log_sink_ = std::move(sink);
  logging_ = static_cast<bool>(log_sink_);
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
  if (!input_tty_ || raw_) return;
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
  raw_ = true;
  // Ctrl-Z gives the terminal back while the program is stopped.
  std::string reset =
      capabilities_.normal + capabilities_.default_cursor_shape + capabilities_.show_cursor;
  if (addressable()) reset = capabilities_.MoveTo(1, 25) + reset + "\r\n";
  suspend_state.output_fd = output_tty_ ? output_fd_ : -1;
  suspend_state.saved = saved_;
  suspend_state.raw_modes = raw;
  suspend_state.reset_length = std::min(reset.size(), sizeof suspend_state.reset);
  std::memcpy(suspend_state.reset, reset.data(), suspend_state.reset_length);
  suspend_state.raw = true;
  InstallSuspendHandlers();
}

void HostTerminal::Restore() {
  // A terminal that has gone is left alone.
  if (TerminalClosed()) {
    raw_ = false;
    suspend_state.raw = false;
    return;
  }
  if (output_tty_) {
    // Default colours, the terminal's own cursor style, cursor shown.
    const std::string reset =
        capabilities_.normal + capabilities_.default_cursor_shape + capabilities_.show_cursor;
    ssize_t ignored = ::write(output_fd_, reset.data(), reset.size());
    (void)ignored;
  }
  if (raw_) {
    suspend_state.raw = false;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    raw_ = false;
  }
}

void HostTerminal::Write(std::string_view bytes) {
  if (!output_tty_) return;
  if (TerminalClosed()) {
    // Nothing more is written to a terminal that has gone: the run ends,
    // or (its ending taken after the commit) ends in order without it.
    CheckInterrupt();
    return;
  }
  const int error = WriteAll(output_fd_, bytes);
  if (error == 0) return;
  if (error == EIO || error == ENXIO) {
    // The terminal has gone: the run ends as at SIGHUP.
    NoteTerminalClosed();
    CheckInterrupt();
  }
  RaiseRuntimeError(kDiskWriteError,
                    std::string("writing to the console failed: ") + std::strerror(error));
}

void HostTerminal::WriteLog(std::string_view bytes) {
  if (!logging_) return;
  const bool written = log_sink_ ? log_sink_(bytes) : WriteAll(STDOUT_FILENO, bytes) == 0;
  if (!written) {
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
    if (errno == EIO && input_tty_) {
      // The terminal keys came from has gone.
      NoteTerminalClosed();
      CheckInterrupt();
    }
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
  }
  if (n == 0 && input_tty_ && (wait.revents & POLLHUP) != 0) {
    NoteTerminalClosed();
    CheckInterrupt();
  }
  return n == 0 ? -1 : static_cast<int>(n);
}

bool TerminalKeyboard::Fill(int timeout_ms) {
  if (ended_) return false;
  char buffer[256];
  int n = terminal_.Read(buffer, sizeof buffer, timeout_ms);
  if (n < 0) {
    ended_ = true;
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
  while (decoder_.Empty() || Held()) {
    CheckInterrupt();
    // While part of an escape sequence waits, give the rest 50 ms to arrive.
    int timeout = decoder_.HasPartial() ? 50 : 250;
    if (!Fill(timeout)) {
      if (decoder_.Empty()) throw InputEnded();
      poll(nullptr, 0, timeout);  // the input has ended; held keys still wait
    }
    if ((decoder_.Empty() || Held()) && idle_) idle_();
  }
  return decoder_.Pop();
}

bool TerminalKeyboard::KeyPressed() {
  if (decoder_.Empty()) Fill(0);
  return !decoder_.Empty() && !Held();
}

void TerminalKeyboard::Flush() {
  if (!terminal_.input_is_terminal()) return;  // scripted keys are never discarded
  while (Fill(0) && !decoder_.Empty()) decoder_.Clear();
  decoder_.Clear();
}

}  // namespace korva
