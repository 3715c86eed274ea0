// The table of the check: the rows --check prints, the problems a run's
// check stops on, the warnings, and the ending that sums them up.

#include <sys/stat.h>

#include <algorithm>

#include "driver/check_parts.h"
#include "platform/host/canonical_path.h"
#include "platform/host/dospath.h"
#include "platform/host/text.h"

namespace korva::check {

// Breaks at the last space that lets a line fit, dropping that space, then failing that just after
// a slash, then mid-word. Each pass moves pos forward by at least one character, so the loop ends
// even when the lead leaves no room.
std::string Wrapped(const std::string& first, const std::string& text, std::size_t indent,
                    std::size_t width) {
  std::string out;
  std::string line = first;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t room = width > line.size() ? width - line.size() : 0;
    if (text.size() - pos <= room) return out + line + text.substr(pos) + "\n";
    std::size_t cut = std::string::npos;
    std::size_t next = 0;
    // The search starts at pos + room, one past the last character that fits, because a space
    // there is dropped and the line is exactly full. With a two-space lead, width 10 and "abc
    // defghij", room is 8 and the cut falls at 3, giving "  abc" and then "defghij".
    for (std::size_t k = pos + room; k > pos; --k) {
      if (text[k] == ' ') {
        cut = k;
        next = k + 1;
        break;
      }
    }
    if (cut == std::string::npos) {
      for (std::size_t k = pos + room; k > pos; --k) {
        if (text[k - 1] == '/' || text[k - 1] == '\\') {
          cut = k;
          break;
        }
      }
      if (cut == std::string::npos) cut = pos + std::max<std::size_t>(room, 1);
      next = cut;
    }
    out += line + text.substr(pos, cut - pos) + "\n";
    pos = next;
    line = std::string(indent, ' ');
  }
}

// Paths are matched without regard to case. A row written before the fault on its path stays in
// the text.
void Table::Row(const std::string& status, const std::string& path, const std::string& what,
                bool refused) {
  // A path with a problem has its row already.
  if (problem_paths.contains(UpperCase(path))) return;
  RowText(status, path, what, refused);
}

void Table::RowText(const std::string& status, const std::string& path, const std::string& what,
                    bool refused) {
  if (!shows) return;
  // A refused path is never resolved, so it gets no host path and no link lookup.
  auto host_path = refused ? std::nullopt : ResolveDosPath(host, path);
  std::string where = host_path                         ? *host_path
                      : refused || RefusedDosPath(path) ? "(refused)"
                                                        : "(drive not mapped)";
  // The host path is said when it is not simply the drive's directory
  // followed by the path (said once, above the table).
  if (host_path && *host_path == PlainHostPath(path)) where.clear();
  // A link says where it leads: the run writes through it, wherever that is.
  if (host_path) {
    if (auto target = LinkTarget(*host_path)) {
      where = (where.empty() ? "" : where + " ") + "links to " + *target;
    }
  }
  const std::string head = "  " + PadTo(status, 9) + " ";
  const std::string shown = ShownDosPath(path);
  std::string line = head + PadTo(shown, 27) + " " + what;
  // Giving up the path column can save the row from wrapping: a 10-character path then takes 12
  // columns with its gap instead of 28.
  if (line.size() > kWidth) line = head + shown + "  " + what;
  if (line.size() <= kWidth) {
    if (!where.empty() && line.size() + 2 + where.size() <= kWidth) {
      text += line + "  " + where + "\n";
      return;
    }
    text += line + "\n";
  } else {
    text += Wrapped(head, shown + "  " + what, kIndent);
  }
  if (!where.empty()) text += Wrapped(std::string(kIndent, ' '), where, kIndent);
}

// Trailing slashes go first, since a host path ending in one names what the link leads to, not the
// link itself. A lone "/" is kept.
std::optional<std::string> Table::LinkTarget(std::string path) const {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat status {};
  if (host.volume().Status(path, status, /*follow_links=*/false) != 0 || !S_ISLNK(status.st_mode)) {
    return std::nullopt;
  }
  return CanonicalHostPath(host.volume(), path);
}

// With C: mapped to /dos/c/, "C:\TG\MAIN" gives /dos/c/TG/MAIN. Letter case is left alone, so a
// host path that differs only in case is still shown in its row.
std::string Table::PlainHostPath(const std::string& path) const {
  if (!HasDriveLetter(path)) return {};
  auto mapped = DriveMapping(host, path[0]);
  if (!mapped) return {};
  std::string plain = *mapped;
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  std::string rest = path.substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (rest.empty() || rest[0] != '/') plain += '/';
  return plain + rest;
}

// The first fault on a path wins: a later one adds no row, fix or problem, even with another code.
// The row goes through RowText because Row would now skip this path.
void Table::Fault(const std::string& status, const std::string& path, const std::string& what,
                  const std::string& fix, int code, bool refused) {
  if (!problem_paths.insert(UpperCase(path)).second) return;
  RowText(status, path, what, refused);
  text += Wrapped(std::string(kIndent, ' ') + "fix: ", fix, kIndent + 5);
  problems.push_back({status, path, what, fix, code});
}

// Only problems decide the verdict; warnings alone still end in "can go ahead".
std::string Table::Ending() const {
  std::string out;
  if (!warnings.empty()) {
    out += "\nWarnings (the run can still go ahead):\n";
    int number = 0;
    for (const std::string& w : warnings) {
      std::string lead = "  " + std::to_string(++number) + ". ";
      // The indent follows the lead's length, so text stays aligned when the numbers reach two
      // digits.
      out += Wrapped(lead, w, lead.size());
    }
  }
  if (problems.empty()) return out + "\nThe run can go ahead.\n";
  out += "\nThe problems, each with what fixes it:\n";
  int number = 0;
  for (const Problem& p : problems) {
    std::string lead = "  " + std::to_string(++number) + ". ";
    out += Wrapped(lead, p.status + " " + ShownDosPath(p.path) + ": " + p.what, lead.size());
    out += Wrapped(std::string(lead.size(), ' ') + "fix: ", p.fix, lead.size() + 5);
  }
  return out + "\nThe run cannot go ahead: " + std::to_string(problems.size()) + " problem(s).\n";
}

std::string DriveFix(char letter) {
  std::string l(1, UpperChar(letter));
  return "map the drive: --drive " + l + "=DIR or KORVA_DRIVE_" + l + "=DIR";
}

// A path with no drive letter counts as mapped here, and its first character is not looked up.
bool Unmapped(const Host& host, const std::string& dos_path) {
  return HasDriveLetter(dos_path) && !DriveMapping(host, dos_path[0]);
}

std::string TooLongWhat(const PathProbe& probe) {
  return "its host path (" + std::to_string(probe.host_path.size()) +
         " characters) is longer than this host takes, or holds a name that is";
}

}  // namespace korva::check
