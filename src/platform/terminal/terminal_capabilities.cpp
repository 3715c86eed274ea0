#include "platform/terminal/terminal_capabilities.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/host/environment.h"
#include "platform/host/text.h"

// terminfo's own header defines macros named after every capability
// (columns, lines, ...): it is included here and nowhere else.
#include <term.h>
#undef bell  // a capability's macro, and a field of ours

namespace korva {

namespace {

// One terminfo entry is loaded at a time (setupterm keeps it in a global).
std::mutex terminfo_mutex;  // guards ncurses' current terminal while an entry is read

// Without the delays ("$<5>") that tputs would turn into waits: a terminal
// emulator needs none.
std::string WithoutPadding(std::string text) {
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text;
}

std::string Capability(const char* name) {
  char* value = tigetstr(name);
  // terminfo's "not a string capability" is the pointer (char*)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(value);
}

std::string WithParameters(const std::string& format, long first, long second = 0) {
  if (format.empty()) return {};
  char* result = tiparm(format.c_str(), first, second);
  return result == nullptr ? std::string() : WithoutPadding(result);
}

}  // namespace

const std::string& TerminalCapabilities::MoveTo(int column, int row) const {
  static const std::string none;
  if (column < 1 || column > 80 || row < 1 || row > 25 || moves.size() != std::size_t{80} * 25) {
    return none;
  }
  return moves[static_cast<std::size_t>(row - 1) * 80 + static_cast<std::size_t>(column - 1)];
}

TerminalCapabilities LoadTerminalCapabilities(const std::string& term, bool* known) {
  TerminalCapabilities caps;
  if (known != nullptr) *known = false;
  if (term.empty()) return caps;
  std::lock_guard<std::mutex> hold(terminfo_mutex);
  int status = 0;
  // No output is written: the descriptor only names where the entry is for.
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != 0) return caps;  // 0: OK
  if (known != nullptr) *known = true;
  const std::string cup = Capability("cup");
  const bool hardcopy = tigetflag("hc") > 0;
  caps.addressable = !cup.empty() && !hardcopy;
  if (caps.addressable) {
    caps.moves.reserve(std::size_t{80} * 25);
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        caps.moves.push_back(WithParameters(cup, row, column));
      }
    }
    caps.clear = Capability("clear");
    if (caps.clear.empty()) caps.clear = caps.moves[0];
  }
  caps.normal = Capability("sgr0");
  caps.hide_cursor = Capability("civis");
  caps.show_cursor = Capability("cnorm");
  caps.bold = Capability("bold");
  caps.blink = Capability("blink");
  caps.bell = Capability("bel");
  const std::string shape = Capability("Ss");  // an extended capability, as tmux reads it
  if (!shape.empty()) {
    for (int style : {1, 2, 4}) caps.cursor_shape[style] = WithParameters(shape, style);
    caps.default_cursor_shape = Capability("Se");
    if (caps.default_cursor_shape.empty()) caps.default_cursor_shape = WithParameters(shape, 0);
  }
  const int colours = tigetnum("colors");
  std::string setaf = Capability("setaf"), setab = Capability("setab");
  if (colours >= 8 && !setaf.empty() && !setab.empty() && !caps.normal.empty()) {
    caps.colours = colours >= 16 ? 16 : 8;
    for (int n = 0; n < caps.colours; ++n) caps.foreground[n] = WithParameters(setaf, n);
    for (int n = 0; n < 8; ++n) caps.background[n] = WithParameters(setab, n);
  }
  del_curterm(cur_term);
  return caps;
}

bool LocaleIsUtf8() {
  // The locale's name says its character set, as tmux reads it: the first
  // of LC_ALL, LC_CTYPE and LANG that is set. Loading the locale itself
  // would map its tables into the process for one answer, and the
  // programs' own text handling stays in the "C" locale whatever the
  // host's is.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string name = UpperCase(EnvironmentVariable(variable));
    if (name.empty()) continue;
    std::erase(name, '-');
    return name.find("UTF8") != std::string::npos;
  }
  return false;
}

}  // namespace korva
