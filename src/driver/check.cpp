#include "driver/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "console/pipe.h"
#include "convert/menus.h"
#include "driver/changed_since.h"
#include "driver/display_files.h"
#include "driver/safety.h"
#include "driver/setup.h"
#include "driver/staging.h"
#include "platform/host/canonical_path.h"
#include "platform/host/commit.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/environment.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/fileops.h"
#include "platform/host/host.h"
#include "platform/host/lookup_cache.h"
#include "platform/host/probe.h"
#include "platform/host/text.h"
#include "renegade/file_bounds.h"

namespace korva {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kIndent = 12;  // under the row's path

// `text` as lines of at most 80 columns, the first after `first`, the others
// indented by `indent`: broken at a space, else after a path separator, else
// where the line is full.
std::string Wrapped(const std::string& first, const std::string& text, std::size_t indent,
                    std::size_t width = kWidth) {
  std::string out;
  std::string line = first;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t room = width > line.size() ? width - line.size() : 0;
    if (text.size() - pos <= room) return out + line + text.substr(pos) + "\n";
    std::size_t cut = std::string::npos;
    std::size_t next = 0;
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

struct Problem {
  std::string status, path, what, fix;
  int code;
};

class Table {
 public:
  explicit Table(const Host& host_in) : host(host_in) {}
  // A row: what is at the DOS path, what the file is, and the host path it
  // stands for (beside it when it fits, else on its own indented line). A
  // refused path stands for no host path.
  void Row(const std::string& status, const std::string& path, const std::string& what,
           bool refused = false) {
    // A path with a problem has its row already.
    if (problem_paths.contains(UpperCase(path))) return;
    RowText(status, path, what, refused);
  }
  void RowText(const std::string& status, const std::string& path, const std::string& what,
               bool refused) {
    if (!shows) return;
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
  // Where a host path that is a symbolic link leads, in its canonical form;
  // nothing when it is no link.
  std::optional<std::string> LinkTarget(std::string path) const {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat status {};
    if (host.volume().Status(path, status, /*follow_links=*/false) != 0 ||
        !S_ISLNK(status.st_mode)) {
      return std::nullopt;
    }
    return CanonicalHostPath(host.volume(), path);
  }
  // The host path a DOS path with a drive letter stands for when every name
  // is as written: the drive's directory, then the names.
  std::string PlainHostPath(const std::string& path) const {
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
  // A row for a problem, with what fixes it; a second problem at the same
  // path is the same problem said again, and left out.
  void Fault(const std::string& status, const std::string& path, const std::string& what,
             const std::string& fix, int code, bool refused = false) {
    if (!problem_paths.insert(UpperCase(path)).second) return;
    RowText(status, path, what, refused);
    text += Wrapped(std::string(kIndent, ' ') + "fix: ", fix, kIndent + 5);
    problems.push_back({status, path, what, fix, code});
  }
  void Line(const std::string& words) {
    if (shows) text += Wrapped("", words, 2);
  }
  static std::string PadTo(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
  }
  // A warning: what the run would not convert as it stands, or would
  // replace that has changed since; it stops no run.
  void Warning(const std::string& words) { warnings.push_back(words); }
  // The warnings, then the problems again, each with what fixes it, and the
  // verdict.
  std::string Ending() const {
    std::string out;
    if (!warnings.empty()) {
      out += "\nWarnings (the run can still go ahead):\n";
      int number = 0;
      for (const std::string& w : warnings) {
        std::string lead = "  " + std::to_string(++number) + ". ";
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

  const Host& host;
  // Whether the text is shown (--check); a run's check stops on its
  // problems alone, and leaves the rows out.
  bool shows = true;
  std::string text{};
  std::vector<Problem> problems{};
  std::vector<std::string> warnings{};
  std::set<std::string> problem_paths{};
};

std::string DriveFix(char letter) {
  std::string l(1, UpperChar(letter));
  return "map the drive: --drive " + l + "=DIR or KORVA_DRIVE_" + l + "=DIR";
}

bool Unmapped(const Host& host, const std::string& dos_path) {
  return HasDriveLetter(dos_path) && !DriveMapping(host, dos_path[0]);
}

std::string TooLongWhat(const PathProbe& probe) {
  return "its host path (" + std::to_string(probe.host_path.size()) +
         " characters) is longer than this host takes, or holds a name that is";
}

// One planned file: what stands in the way of the run reading or writing
// it, as a problem, else what the run will do with it.
void CheckFile(Table& table, const PlannedFile& file, std::set<char>& unmapped) {
  const std::string& path = file.dos_path;
  if (Unmapped(table.host, path)) {
    unmapped.insert(UpperChar(path[0]));
    table.Fault("UNMAPPED", path, file.what, DriveFix(path[0]), kInvalidDrive);
    return;
  }
  if (auto refused = RefusedDosPath(path)) {
    table.Fault("REFUSED", path, file.what + ": " + *refused,
                "correct the path where it is configured", kPathNotFound, true);
    return;
  }
  const PathProbe probe = ProbePath(table.host, path);
  if (probe.too_long) {
    table.Fault("TOO LONG", path, file.what + ": " + TooLongWhat(probe),
                "use shorter directories, or map a drive letter nearer to them", kPathNotFound);
    return;
  }
  if (probe.kind == PathProbe::kOther) {
    table.Fault("BLOCKED", path,
                file.what + ": " + probe.other_kind + " is in its place, not an ordinary file",
                file.written ? "move it out of the way" : "put the file itself there",
                kAccessDenied);
    return;
  }
  if (file.written) {
    // A link that leads back round to itself (through however many links)
    // cannot be written through: the run could not make its file.
    struct stat through {};
    if (probe.dangling_link && probe.kind == PathProbe::kMissing &&
        table.host.volume().Status(probe.host_path, through) == -ELOOP) {
      table.Fault("BLOCKED", path,
                  file.what + ": a link to " + probe.link_target + ", which leads round in a loop",
                  "remove the link", kFileNotFound);
      return;
    }
    if (probe.dangling_link && probe.kind == PathProbe::kNoDirectory) {
      table.Fault("BLOCKED", path,
                  file.what + ": a link to " + probe.link_target + ", whose directory is not there",
                  "remove the link, or make its target's directory", kPathNotFound);
      return;
    }
    switch (probe.kind) {
      case PathProbe::kDirectory:
        table.Fault("BLOCKED", path, file.what + ": a directory has the file's name",
                    "move the directory out of the way", kAccessDenied);
        return;
      case PathProbe::kFile:
        if (!probe.writable) {
          table.Fault("READ-ONLY", path, file.what + ": the file cannot be written",
                      "make it writable", kAccessDenied);
          return;
        }
        table.Row("replace", path, file.what);
        return;
      case PathProbe::kMissing:
        // A directory that takes no new file is one problem, said in the
        // directories' rows.
        if (file.required) {
          table.Fault("MISSING", path, file.what,
                      "install Telegard v3.0 there, or correct --telegard", kFileNotFound);
          return;
        }
        table.Row("create", path, file.what);
        return;
      default:
        // A missing directory is said in the directories' rows.
        if (file.required) {
          table.Fault("MISSING", path, file.what,
                      "install Telegard v3.0 there, or correct --telegard", kPathNotFound);
        }
        return;
    }
  }
  if (probe.kind == PathProbe::kFile) {
    if (!probe.readable) {
      table.Fault("UNREADABLE", path, file.what + ": this user cannot read it",
                  "let the user running korva read it (chmod, chown)", kAccessDenied);
      return;
    }
    struct stat status {};
    if (file.renegade && table.host.volume().Status(probe.host_path, status) == 0 &&
        BeyondRenegadeBounds(status.st_size)) {
      table.Fault("TOO LARGE", path,
                  file.what + ": " + BytesText(status.st_size) + ", more than a DOS file holds (" +
                      BytesText(kLargestRenegadeFile) + ")",
                  "put the board's own file there", kRangeCheckError);
      return;
    }
    table.Row("ok", path, file.what);
    return;
  }
  if (probe.kind == PathProbe::kDirectory) {
    table.Fault("BLOCKED", path, file.what + ": a directory has the file's name",
                "put the file itself there", kAccessDenied);
    return;
  }
  if (!file.required) {
    table.Row("absent", path, file.what + " (skipped)");
    return;
  }
  table.Fault("MISSING", path, file.what,
              file.renegade ? "copy it from the Renegade board, or correct --renegade"
                            : "install Telegard v3.0 there, or correct --telegard",
              probe.kind == PathProbe::kMissing ? kFileNotFound : kPathNotFound);
}

// The variables that offer an installation, in the order the set-up tries
// them: one on an unmapped drive would be passed over, and a later one or the
// current directory offered instead.
void CheckVariables(Table& table, std::initializer_list<std::string_view> variables,
                    const std::string& marker, std::set<char>& unmapped) {
  for (std::string_view variable : variables) {
    const std::string value = table.host.settings.Variable(variable);
    const std::string candidate = AddBackslash(value) + marker;
    if (FileExists(table.host, candidate)) return;
    if (HasDriveLetter(value) && !DriveMapping(table.host, value[0])) {
      unmapped.insert(UpperChar(value[0]));
      table.Fault("UNMAPPED", candidate, "from " + std::string(variable) + ", passed over",
                  DriveFix(value[0]), kInvalidDrive);
    }
  }
}

// The files of one message base (BASE.J* or BASE.SQ*) from `i` on.
std::size_t LastOfBase(const RunPlan& plan, std::size_t i) {
  std::size_t last = i;
  while (last + 1 < plan.files.size() && plan.files[last + 1].written && plan.files[i].written &&
         plan.files[last + 1].what == plan.files[i].what) {
    ++last;
  }
  return last;
}

// Whether the file would get a row of a problem of its own.
bool FileInTheWay(const Host& host, const PlannedFile& file) {
  if (Unmapped(host, file.dos_path) || RefusedDosPath(file.dos_path)) return true;
  const PathProbe probe = ProbePath(host, file.dos_path);
  if (probe.too_long || probe.kind == PathProbe::kOther || probe.kind == PathProbe::kDirectory ||
      probe.dangling_link) {
    return true;
  }
  return probe.kind == PathProbe::kFile && !probe.writable;
}

// Whether the file's own name is a symbolic link on the host.
bool IsLinkAt(const Host& host, const std::string& dos_path) {
  if (Unmapped(host, dos_path)) return false;
  const auto host_path = ResolveDosPath(host, dos_path);
  struct stat status {};
  return host_path && host.volume().Status(*host_path, status, /*follow_links=*/false) == 0 &&
         S_ISLNK(status.st_mode);
}

// Files of the plan the run reads from the Renegade installation, by what
// they are on the host, and every Telegard file the run would write over
// one of them (whatever path leads there: a shared directory, a link, a
// spelling in another case).
void CheckClashes(Table& table, const RunPlan& plan) {
  // By identity, the first file of the plan for each: a board of very many
  // areas is looked up in its time, not in the square of it.
  using Key = std::tuple<bool, unsigned long long, unsigned long long, std::string>;
  std::map<Key, const PlannedFile*> read;
  for (const PlannedFile& file : plan.files) {
    if (!file.renegade || Unmapped(table.host, file.dos_path)) continue;
    PathIdentity identity = IdentifyPath(table.host, file.dos_path);
    if (!identity.known) continue;
    read.emplace(Key{identity.exists, identity.device, identity.inode, std::move(identity.name)},
                 &file);
  }
  // Two files the run writes under different names that are one file on
  // the host (a link, a hard link): the second would overwrite the first.
  // (Two areas naming one base give one name twice: the later area replaces
  // the base, and says so.)
  std::map<std::pair<unsigned long long, unsigned long long>, const PlannedFile*> written;
  auto name_of = [](const std::string& dos_path) {
    return UpperCase(dos_path.substr(dos_path.find_last_of("\\:") + 1));
  };
  for (const PlannedFile& file : plan.files) {
    if (!file.written || Unmapped(table.host, file.dos_path)) continue;
    PathIdentity identity = IdentifyPath(table.host, file.dos_path);
    if (!identity.known) continue;
    if (identity.exists) {
      auto [first, made] = written.emplace(std::pair{identity.device, identity.inode}, &file);
      if (!made && name_of(first->second->dos_path) != name_of(file.dos_path)) {
        table.Fault("CLASH", file.dos_path,
                    file.what + " is, through a link, the same file as " + first->second->what +
                        " " + ShownDosPath(first->second->dos_path),
                    "give each its own file (remove the link)", kAccessDenied);
        continue;
      }
    }
    auto source =
        read.find(Key{identity.exists, identity.device, identity.inode, std::move(identity.name)});
    if (source == read.end()) continue;
    table.Fault("CLASH", file.dos_path,
                file.what + " would be written over " + source->second->what + " " +
                    ShownDosPath(source->second->dos_path) +
                    ", which the run reads from the Renegade installation",
                "give Telegard directories of its own (CONFIG.TG) apart from Renegade's",
                kAccessDenied);
  }
}

// A Telegard directory the run writes into that is one of the Renegade
// installation's own (its main, data, menu or message directory, however it
// is spelt or linked): the run would write Telegard's files into the
// Renegade installation. Said once for the directory, unless a file of it
// has said so already (a Telegard file written over a Renegade one).
void CheckRenegadeDirectories(Table& table, const Run& run, const RunPlan& plan) {
  const RenegadeConfig& rg = run.renegade_config;
  const std::pair<std::string, const char*> renegade[] = {
      {run.renegade_path, "main directory"},
      {rg.dataDir(), "data directory"},
      {rg.menuPath(), "menu directory"},
      {rg.messagePath(), "message directory"},
  };
  std::vector<std::pair<PathIdentity, const std::pair<std::string, const char*>*>> identities;
  for (const auto& dir : renegade) {
    if (dir.first.empty() || Unmapped(table.host, dir.first)) continue;
    PathIdentity identity = IdentifyPath(table.host, dir.first);
    if (identity.known && identity.exists) identities.emplace_back(identity, &dir);
  }
  for (const std::string& dir : plan.directories) {
    if (Unmapped(table.host, dir)) continue;
    const PathIdentity identity = IdentifyPath(table.host, dir);
    if (!identity.known || !identity.exists) continue;
    auto same = std::find_if(identities.begin(), identities.end(),
                             [&](const auto& r) { return r.first == identity; });
    if (same == identities.end()) continue;
    const bool said = std::any_of(
        table.problems.begin(), table.problems.end(),
        [&](const Problem& p) { return UpperCase(SplitDosPath(p.path).first) == UpperCase(dir); });
    if (said) continue;
    const std::string& renegade_dir = same->second->first;
    table.Fault("CLASH", dir,
                "directory: it is Renegade's " + std::string(same->second->second) +
                    (UpperCase(renegade_dir) == UpperCase(dir) ? std::string()
                                                               : " " + ShownDosPath(renegade_dir)) +
                    ": the run would write Telegard's files into the Renegade installation",
                "give Telegard directories of its own (CONFIG.TG) apart from Renegade's",
                kAccessDenied);
  }
}

}  // namespace

// "1,234,567 bytes".
std::string BytesText(long long bytes) {
  const std::string digits = std::to_string(bytes);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3 + 6);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  grouped.append(bytes == 1 ? " byte" : " bytes");
  return grouped;
}

namespace {

// What earlier runs left: their safety folders with their sizes, a commit
// that was stopped part way (the next run finishes it), and the staged files
// of a run killed before its commit (the next run removes them). Notes, not
// problems: none of it stops a run.
void CheckEarlierRuns(const Run& run, const RunPlan& plan, Table& table) {
  const std::vector<SafetyFolder> folders = SafetyFolders(run, plan);
  if (!folders.empty()) {
    table.text += "\n";
    table.Line("Safety folders of earlier runs in " + run.telegard_path +
               " (RESTORE.SH in each puts that run's files back):");
    for (const SafetyFolder& folder : folders) {
      const std::string name = SplitHostPath(folder.host_path).second;
      const CommitFolderState& state = folder.state;
      const bool kept = state.untrusted.empty() && state.state == CommitState::kDone;
      const std::string head = "  " + Table::PadTo(kept ? "kept" : "NOTE", 9) + " ";
      table.text += Wrapped(head + Table::PadTo(name, 27) + " ", BytesText(folder.bytes), kIndent);
      if (kept) continue;
      std::string said;
      if (!state.untrusted.empty()) {
        said = "untrusted: " + state.untrusted +
               ". korva never acts on it; if no korva run of yours made it, remove it (rm -r '" +
               folder.host_path + "')";
      } else if (state.state == CommitState::kUndone) {
        said = "its files were put back on " + state.undone_on +
               " (RESTORE.SH or --restore): the folder may be removed";
      } else if (state.state == CommitState::kNeverBegun) {
        said =
            "its run stopped before its commit began: nothing of it was put in place, and the "
            "folder may be removed";
      } else {
        said = "its commit was stopped part way: the next run finishes it";
      }
      table.text += Wrapped(std::string(kIndent, ' '), said, kIndent);
    }
  }
  const std::vector<std::string> live = LiveStagedFiles(run, plan);
  if (!live.empty()) {
    table.text += "\n";
    table.Line(
        "Staged files of a korva run that is converting now (they are its own until its "
        "commit; nothing removes them):");
    for (const std::string& path : live) {
      table.text += Wrapped("  " + Table::PadTo("BUSY", 9) + " ", path, kIndent);
    }
  }
  const std::vector<std::string> stale = StaleStagedFiles(run, plan);
  if (!stale.empty()) {
    table.text += "\n";
    table.Line(
        "Staged files left by a korva run that was stopped before its commit (the next "
        "run removes them; they are not part of either installation):");
    for (const std::string& path : stale) {
      table.text += Wrapped("  " + Table::PadTo("NOTE", 9) + " ", path, kIndent);
    }
  }
}

// An installation korva converted before: when, and which files the run
// would replace have changed since (the run asks before replacing them;
// under --yes it stops unless --replace-changed is given): a warning.
void CheckLastConversion(const Run& run, const RunPlan& plan, Table& table) {
  const std::optional<LastConversion> last = FindLastConversion(run, plan);
  if (!last) return;
  table.text += "\n";
  table.Line("This Telegard installation was converted by korva on " + last->converted_on + " (" +
             SplitHostPath(last->safety_folder).second + ").");
  // The next run finishes a commit stopped part way first, and compares
  // with what that one put in place.
  const std::vector<SafetyFolder> folders = SafetyFolders(run, plan);
  if (std::any_of(folders.begin(), folders.end(), [](const SafetyFolder& folder) {
        return folder.state.untrusted.empty() && (folder.state.state == CommitState::kJournalWhole ||
                                                  folder.state.state == CommitState::kPartDone);
      })) {
    table.Line(
        "A later commit was stopped part way: the next run finishes it first, and then "
        "asks about the files changed since.");
    return;
  }
  if (last->changed.empty()) {
    table.Line("No file the run would replace has changed since.");
    return;
  }
  table.Line(last->ChangedCount("would replace") + " changed since:");
  for (const std::string& group : last->GroupTexts()) table.text += Wrapped("  ", group, 4);
  table.Warning(last->ChangedCount("would replace") +
                " changed since korva converted this installation on " + last->converted_on +
                " (listed above): the run asks before replacing them, and under --yes stops "
                "unless --replace-changed is given.");
}

// The rows of the plan: every file and directory, the cuts and refused
// paths, the Renegade version, the menus and the --area-format names.
void CheckPlan(Run& run, const RunPlan& plan, Table& table, std::set<char>& unmapped,
               bool for_run) {
  // First, so that a file that clashes gets no other row.
  CheckClashes(table, plan);
  CheckRenegadeDirectories(table, run, plan);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    PlannedFile file = plan.files[i];
    if (!seen.insert(UpperCase(file.dos_path)).second) continue;
    const std::size_t last = LastOfBase(plan, i);
    bool in_the_way = false;
    for (std::size_t j = i; j <= last; ++j) {
      // A link gets a row of its own too, to say where it leads.
      in_the_way = in_the_way || FileInTheWay(run.host, plan.files[j]) ||
                   IsLinkAt(run.host, plan.files[j].dos_path);
    }
    if (in_the_way || last == i) {
      // Each file of the base on a row of its own, to say which is in the way.
      for (std::size_t j = i; j <= last; ++j) CheckFile(table, plan.files[j], unmapped);
      i = last;
      continue;
    }
    bool any = false;
    for (std::size_t j = i; j <= last; ++j)
      any = any || FileExists(run.host, plan.files[j].dos_path);
    file.dos_path = file.dos_path.substr(0, file.dos_path.size() - 2) + "*";
    table.Row(any ? "replace" : "create", file.dos_path, file.what);
    i = last;
  }

  // A file list directory that the 40 characters cut puts the list in
  // another place than its directory names: the run stops. An area
  // directory cut that way only points the area elsewhere.
  int cut_notes = 0;
  // One problem for each directory text, with every area it would move.
  std::vector<std::pair<const RunPlan::AreaCut*, std::string>> list_cuts;
  for (const RunPlan::AreaCut& area : plan.cuts) {
    if (area.cut.what != "file list directory") continue;
    auto same = std::find_if(list_cuts.begin(), list_cuts.end(),
                             [&](const auto& c) { return c.first->cut.whole == area.cut.whole; });
    if (same == list_cuts.end()) {
      list_cuts.emplace_back(&area, area.area);
    } else {
      same->second += ", " + area.area;
    }
  }
  for (const auto& [area, names] : list_cuts) {
    table.Fault(
        "CUT", area->cut.cut,
        "file list directory of " + names +
            ": Telegard keeps 40 characters, so the list would be written in another "
            "directory",
        "shorten " + area->cut.from + ", " + ShownDosPath(area->cut.whole) + ", to 40 characters",
        kPathNotFound);
  }
  for (const RunPlan::AreaCut& area : plan.cuts) {
    const std::string what = area.cut.what + " of " + area.area + ": Telegard keeps 40 characters";
    const std::string fix =
        "shorten " + area.cut.from + ", " + ShownDosPath(area.cut.whole) + ", to 40 characters";
    if (area.cut.what == "file list directory") {
      continue;
    } else {
      table.Row("CUT", area.cut.cut, what);
      table.text += Wrapped(std::string(kIndent, ' ') + "fix: ", fix, kIndent + 5);
      ++cut_notes;
    }
  }
  // A path of an area's own record that the host refuses: the area is
  // skipped. One from a configuration would skip every area: a problem.
  const TelegardConfig& tg = run.telegard.config();
  const RenegadeConfig& rg = run.renegade_config;
  struct ConfiguredPath {
    std::string path, what, fix;
  };
  const ConfiguredPath configured[] = {
      {tg.fileListPath(), "CONFIG.TG's file list path", "correct the file list path in CONFIG.TG"},
      {tg.messagePath(), "CONFIG.TG's message path", "correct the message path in CONFIG.TG"},
      {rg.messagePath(), "RENEGADE.DAT's message path", "correct the message path in RENEGADE.DAT"},
  };
  for (const RunPlan::RefusedArea& area : plan.refused) {
    if (!area.from_configuration) {
      table.Row("REFUSED", area.path.shown, area.what + ": skipped, " + area.path.reason, true);
      table.text +=
          Wrapped(std::string(kIndent, ' ') + "fix: ", "correct the path in the area's record",
                  kIndent + 5);
      continue;
    }
    for (const ConfiguredPath& c : configured) {
      if (auto reason = RefusedFileName(c.path + "X.JHR")) {
        table.Fault("REFUSED", c.path, c.what + ": " + *reason + "; every area would be skipped",
                    c.fix, kPathNotFound, true);
        break;
      }
    }
  }
  // The Renegade version: which one EXTENDED.DAT fits. A run has told it
  // at its set-up already, and a line of the table stops no run.
  if (!plan.files.empty() && !for_run) {
    const VersionFit fit = FitRenegadeVersions(run.host, rg);
    std::string line = "Renegade version: EXTENDED.DAT (" + std::to_string(fit.lines) +
                       " lines) fits " + fit.Said() + ".";
    if (!fit.known) line = "Renegade version: EXTENDED.DAT cannot be read to tell.";
    // The version the run would take: the one given, else the one that
    // fits alone (the prompt's default), else 10-05.
    const int taken =
        run.answers.extended_lines ? *run.answers.extended_lines : fit.only().value_or(4);
    const std::string version = taken == 9 ? "10-31" : "10-05";
    if (fit.known && !fit.fits(taken)) {
      line += run.answers.extended_lines
                  ? " --renegade-version " + version +
                        " does not: extended descriptions would be read wrong."
                  : " The prompt offers 10-05: choose the version the board runs.";
      table.Warning("Renegade version: EXTENDED.DAT (" + std::to_string(fit.lines) +
                    " lines) fits " + fit.Said() + (fit.only() ? ", not " + version : "") +
                    (run.answers.extended_lines ? " (given with --renegade-version)" : "") +
                    ": the extended descriptions may be converted wrong.");
    }
    table.text += "\n";
    table.Line(line);
  }
  // Another korva run converting into the installation, or writing into one
  // of its directories through another CONFIG.TG: a run started now would
  // stop. The run itself holds these.
  const bool installation_busy =
      !for_run && RunLock::Held(run.host, InstallationLockDirectory(run));
  if (installation_busy) {
    table.Fault("BUSY", InstallationLockDirectory(run), "another korva run is converting into it",
                "wait until that run has finished", kLockViolation);
  }
  table.text += "\nDirectories written:\n";
  for (const std::string& dir : plan.directories) {
    if (Unmapped(run.host, dir)) continue;  // said above
    if (auto refused = RefusedDosPath(dir)) {
      table.Fault("REFUSED", dir, "directory: " + *refused, "correct the directory in CONFIG.TG",
                  kPathNotFound, true);
      continue;
    }
    const PathProbe probe = ProbePath(run.host, dir);
    if (probe.too_long) {
      table.Fault("TOO LONG", dir, "directory: " + TooLongWhat(probe),
                  "use shorter directories, or map a drive letter nearer to them", kPathNotFound);
    } else if (probe.kind == PathProbe::kDirectory && probe.writable) {
      if (!for_run && !installation_busy &&
          DirectoryLocks::Held(run.host.volume(), probe.host_path)) {
        table.Fault("BUSY", dir, "directory: another korva run is writing into it",
                    "wait until that run has finished", kLockViolation);
      } else {
        table.Row("ok", dir, "directory");
      }
    } else if (probe.kind == PathProbe::kDirectory) {
      table.Fault("READ-ONLY", dir, "directory", "make the directory writable", kAccessDenied);
    } else {
      table.Fault("MISSING", dir, "directory", "create it, or correct the directory in CONFIG.TG",
                  kPathNotFound);
    }
  }
  // A menu with a number line that holds no number stops the run. (One
  // with a problem of its own, such as its size, is not read.)
  for (const PlannedFile& file : plan.files) {
    if (!file.renegade || file.what.rfind("Renegade menu ", 0) != 0 ||
        ProbePath(run.host, file.dos_path).kind != PathProbe::kFile ||
        table.problem_paths.contains(UpperCase(file.dos_path))) {
      continue;
    }
    try {
      ReadMenu(run, SplitDosPath(file.dos_path).second);
    } catch (const RuntimeError& error) {
      table.Fault("UNUSABLE", file.dos_path, error.detail(),
                  "correct the line: it must hold a number, or be empty", error.code());
    }
  }
  // An --area-format name that names no message area.
  std::string areas;
  for (const std::string& base : plan.message_bases)
    areas += (areas.empty() ? "" : ", ") + ShownDosPath(base);
  for (const auto& [name, key] : run.answers.area_formats) {
    bool named = false;
    for (const std::string& base : plan.message_bases) named = named || UpperCase(base) == name;
    if (!named) {
      table.Fault("UNKNOWN", name, "--area-format names no message area; the areas are " + areas,
                  "give the base name of one of the areas", 2, true);
    }
  }
  if (!for_run) CheckEarlierRuns(run, plan, table);
  if (!for_run) CheckLastConversion(run, plan, table);
  if (!unmapped.empty()) {
    table.text += "\nUnmapped drive letters:";
    for (char letter : unmapped) table.text += std::string(" ") + letter + ":";
    table.text += "\n";
  }
  if (cut_notes > 0) {
    table.text += "\n" + std::to_string(cut_notes) + " area director" +
                  (cut_notes == 1 ? "y is" : "ies are") +
                  " cut to another directory (CUT above).\n";
  }
}

// Loads a record file's first record for the check, when it is an ordinary
// file there; false when the check cannot use it (and the row says why, or
// the plan's row will).
template <typename RecordType>
bool LoadRecord(Table& table, const std::string& path, RecordType& record) {
  if (ProbePath(table.host, path).kind != PathProbe::kFile) return false;
  try {
    File file = File::OpenRead(table.host, path, RecordType::kSize);
    file.Read(record.data(), 1);
    return true;
  } catch (const RuntimeError& error) {
    table.Fault("UNUSABLE", path, error.detail(),
                "put a whole file there (" + std::to_string(RecordType::kSize) + " bytes at least)",
                error.code());
    return false;
  }
}

void Locate(Run& run) {
  run.renegade_path =
      AddBackslash(run.answers.renegade_path
                       ? InstallationPath(*run.answers.renegade_path)
                       : LocateInstallation(run.host, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT"));
  run.telegard_path =
      AddBackslash(run.answers.telegard_path
                       ? InstallationPath(*run.answers.telegard_path)
                       : LocateInstallation(run.host, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG"));
}

CheckResult Check(Run& run) {
  CachedLookups cached(run.host);
  Table table(run.host);
  Locate(run);
  table.text = "Renegade: " + run.renegade_path + "\nTelegard: " + run.telegard_path + "\n";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (auto mapped = DriveMapping(run.host, letter)) {
      table.text += Wrapped("Drive " + std::string(1, letter) + ": ", *mapped, 10);
    }
  }
  table.text += "(A host path is shown where it is not the drive's directory and the path.)\n\n";

  std::set<char> unmapped;
  if (!run.answers.renegade_path) {
    CheckVariables(table, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT", unmapped);
  }
  if (!run.answers.telegard_path) {
    CheckVariables(table, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG", unmapped);
  }
  const std::string renegade_marker = run.renegade_path + "RENEGADE.DAT";
  const std::string telegard_marker = run.telegard_path + "CONFIG.TG";
  bool renegade_there = FileExists(run.host, renegade_marker);
  bool telegard_there = FileExists(run.host, telegard_marker);
  if (!renegade_there) CheckFile(table, {renegade_marker, "Renegade configuration"}, unmapped);
  if (!telegard_there) {
    CheckFile(table, {telegard_marker, "Telegard configuration", false, true, false}, unmapped);
  }
  if (renegade_there && telegard_there) {
    const bool renegade_loaded = LoadRecord(table, renegade_marker, run.renegade_config);
    const std::string scheme = run.renegade_config.dataDir() + "SCHEME.DAT";
    if (renegade_loaded) LoadRecord(table, scheme, run.colour_scheme);
    TelegardConfig config;
    const bool telegard_loaded = LoadRecord(table, telegard_marker, config);
    if (telegard_loaded) run.telegard.SetTelegardConfig(config);
    if (renegade_loaded && telegard_loaded) {
      CheckPlan(run, PlanRun(run), table, unmapped, false);
      for (const std::string& line : DisplayFilesCheckLines(run)) table.Line(line);
    } else {
      if (renegade_loaded) CheckFile(table, {scheme, "Renegade colour scheme"}, unmapped);
      table.Line("The files of the run are checked once both configurations can be read.");
    }
  }
  return {table.text + table.Ending(), static_cast<int>(table.problems.size())};
}

}  // namespace

CheckResult CheckInstallations(Run& run) {
  return WithOneWayOut([&] { return Check(run); }, "the check");
}

DirectoryLocks RequireRunCanGoAhead(Run& run, const RunPlan& plan, bool dry_run) {
  Table table(run.host);
  table.shows = false;
  std::set<char> unmapped;
  {
    CachedLookups cached(run.host);
    CheckPlan(run, plan, table, unmapped, true);
  }
  DirectoryLocks locks(run.host.volume());
  if (!dry_run && table.problems.empty()) {
    for (const std::string& dir : plan.directories) {
      auto host_path = ResolveDosPath(run.host, dir);
      if (host_path && !locks.Take(*host_path)) {
        table.Fault("BUSY", dir, "directory: another korva run is writing into it",
                    "wait until that run has finished", kLockViolation);
      }
    }
  }
  if (table.problems.empty()) return locks;
  const std::size_t count = table.problems.size();
  // Lines of 79 columns: one of 80 would leave the cursor past the edge.
  auto screen_lines = [](const std::string& first, const std::string& text, std::size_t indent) {
    std::string lines = Wrapped(first, text, indent, kWidth - 1);
    std::string out;
    for (char c : lines) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  WritePipe(run.console, "|12");
  WritePlain(run.console, screen_lines("",
                                       "The run cannot go ahead: " + std::to_string(count) +
                                           " problem(s), as korva --check says. Nothing "
                                           "was written.",
                                       0));
  for (const Problem& p : table.problems) {
    const std::string said = p.status + " " + ShownDosPath(p.path) + ": " + p.what;
    WritePipe(run.console, "|12");
    WritePlain(run.console, screen_lines("", said, 2));
    WritePipe(run.console, "|07");
    WritePlain(run.console, screen_lines("  fix: ", p.fix, 7));
    run.report.Say("Problem: " + said + " (fix: " + p.fix + ")");
  }
  const Problem& first = table.problems.front();
  RaiseRuntimeError(first.code, std::to_string(count) +
                                    " problem(s) found before writing, the "
                                    "first: " +
                                    ShownDosPath(first.path) + ": " + first.what +
                                    "; nothing was changed");
}

namespace {

// The directories of both installations: Renegade's main, data, menu and
// message directories, Telegard's main directory, and every directory of a
// file the run reads or writes. Each with the installation it belongs to.
std::vector<std::pair<std::string, bool>> InstallationDirectories(const Run& run,
                                                                  const RunPlan& plan) {
  std::vector<std::pair<std::string, bool>> dirs = {
      {run.renegade_path, true},
      {run.renegade_config.dataDir(), true},
      {run.renegade_config.menuPath(), true},
      {run.renegade_config.messagePath(), true},
      {run.telegard_path, false},
  };
  for (const std::string& dir : plan.directories) dirs.emplace_back(dir, false);
  for (const PlannedFile& file : plan.files)
    dirs.emplace_back(SplitDosPath(file.dos_path).first, file.renegade);
  std::vector<std::pair<std::string, bool>> mapped;
  std::set<std::string> seen;
  for (auto& [dir, renegade] : dirs) {
    if (dir.empty() || Unmapped(run.host, dir) || !seen.insert(UpperCase(dir)).second) continue;
    mapped.emplace_back(std::move(dir), renegade);
  }
  return mapped;
}

// A --report file that names a file of either installation, in any case:
// a file the run reads or writes (also through a link, or spelt in another
// case, which on this host would be a second file beside it that the next
// run could not tell from it), any file in a Renegade directory (the run
// only reads that installation), or a file of another case beside one in a
// Telegard directory. (A report of its own there, written again, is not.)
std::optional<std::string> RefusedReport(const Run& run, const RunPlan& plan,
                                         const std::string& report_file) {
  const PathIdentity report = IdentifyHostPath(run.host, report_file);
  const auto [report_dir, report_name] = SplitHostPath(AbsoluteHostPath(report_file));
  const PathIdentity report_directory = IdentifyHostPath(run.host, report_dir);
  auto same_directory = [&](const std::string& dos_dir) {
    const PathIdentity dir = IdentifyPath(run.host, dos_dir);
    return report_directory.known && report_directory.exists && dir.exists &&
           dir == report_directory;
  };
  std::map<std::string, bool> directories;  // by the DOS directory: the report's own
  for (const PlannedFile& file : plan.files) {
    if (Unmapped(run.host, file.dos_path)) continue;
    const auto [dos_dir, dos_name] = SplitDosPath(file.dos_path);
    bool same_name = UpperCase(dos_name) == UpperCase(report_name);
    if (same_name) {
      auto known = directories.find(UpperCase(dos_dir));
      if (known == directories.end())
        known = directories.emplace(UpperCase(dos_dir), same_directory(dos_dir)).first;
      same_name = known->second;
    }
    if (same_name || IdentifyPath(run.host, file.dos_path) == report) {
      return "--report: " + report_file + " is " + ShownDosPath(file.dos_path) + ", the " +
             file.what + " of the " + (file.renegade ? "Renegade" : "Telegard") +
             " installation; give a file of its own";
    }
  }
  for (const auto& [dir, renegade] : InstallationDirectories(run, plan)) {
    if (!same_directory(dir)) continue;
    if (renegade) {
      return "--report: " + report_file + " is in " + ShownDosPath(dir) +
             ", a directory of the Renegade installation, which the run only reads; give a "
             "file elsewhere";
    }
    auto found = run.host.volume().FindIgnoringCase(report_dir, report_name);
    if (!found || *found == report_name) continue;
    return "--report: " + report_file + " names " + ShownDosPath(dir) + *found +
           " in another case, a file of the Telegard installation; give a file of its own";
  }
  return std::nullopt;
}

// A --keep directory inside a directory of either installation, or one
// that leads into one through a link: the dry run's files would be left
// among the installation's own.
std::optional<std::string> RefusedKeepDirectory(const Run& run, const RunPlan& plan,
                                                const std::string& keep_directory) {
  Volume& volume = run.host.volume();
  const auto keep = CanonicalHostPath(volume, AbsoluteHostPath(keep_directory));
  if (!keep) return std::nullopt;  // the dry run says what is wrong with it
  // The innermost directory it lies in, to name.
  std::optional<std::pair<std::string, std::pair<std::string, bool>>> inside;
  for (const auto& [dir, renegade] : InstallationDirectories(run, plan)) {
    if (!SplitDosPath(dir).second.empty()) continue;  // a directory text with a name after it
    const auto host_dir = ResolveDosPath(run.host, dir);
    if (!host_dir) continue;
    const auto canonical = CanonicalHostPath(volume, *host_dir);
    if (!canonical || !HostPathInside(*keep, *canonical)) continue;
    if (!inside || canonical->size() > inside->first.size()) inside = {*canonical, {dir, renegade}};
  }
  if (!inside) return std::nullopt;
  const auto& [dir, renegade] = inside->second;
  return "--keep: " + keep_directory + " is " + (*keep == inside->first ? "" : "inside ") +
         ShownDosPath(dir) + ", a directory of the " + (renegade ? "Renegade" : "Telegard") +
         " installation; give a directory of its own, outside both installations";
}

}  // namespace

std::optional<std::string> RefusedCommandLine(Run& run,
                                              const std::optional<std::string>& report_file,
                                              const std::optional<std::string>& keep_directory) {
  try {
    CachedLookups cached(run.host);
    Locate(run);
    Table table(run.host);
    table.shows = false;
    const std::string renegade_marker = run.renegade_path + "RENEGADE.DAT";
    const std::string telegard_marker = run.telegard_path + "CONFIG.TG";
    RunPlan plan;
    TelegardConfig config;
    if (LoadRecord(table, renegade_marker, run.renegade_config) &&
        LoadRecord(table, telegard_marker, config)) {
      run.telegard.SetTelegardConfig(config);
      plan = PlanRun(run);
    } else {
      plan.files.push_back({renegade_marker, "Renegade configuration"});
      plan.files.push_back({telegard_marker, "Telegard configuration", false, true, true});
    }
    if (report_file) {
      if (auto refused = RefusedReport(run, plan, *report_file)) return refused;
    }
    if (keep_directory) {
      if (auto refused = RefusedKeepDirectory(run, plan, *keep_directory)) return refused;
    }
    if (plan.message_bases.empty()) return std::nullopt;  // the run says what is missing
    std::string areas;
    for (const std::string& base : plan.message_bases)
      areas += (areas.empty() ? "" : ", ") + ShownDosPath(base);
    for (const auto& [name, key] : run.answers.area_formats) {
      bool named = false;
      for (const std::string& base : plan.message_bases) named = named || UpperCase(base) == name;
      if (!named) {
        return "--area-format " + ShownDosPath(name) +
               ": no message area has that base name; the areas are " + areas;
      }
    }
  } catch (...) {
    // What the run cannot read it says itself, in its own words.
  }
  return std::nullopt;
}

}  // namespace korva
