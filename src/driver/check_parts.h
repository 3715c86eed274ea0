// The pieces the check's files share (driver/check.h is what the rest of
// korva calls): the table --check prints and the run's check collects its
// problems in, and the checks of each kind, one file for each.
//
//   check.cpp               --check and the run's check: the configurations
//                           read, the plan checked, the problems said
//   check_table.cpp         the table: its rows, problems, warnings, ending
//   check_files.cpp         each planned file, the variables that offer an
//                           installation, files and directories that clash
//   check_plan.cpp          the plan's checks, in the order the table shows
//   check_earlier_runs.cpp  safety folders, commit folders and staged files
//                           that earlier runs left, and the last conversion
//   check_command_line.cpp  what the command line asks that the run could
//                           not do (--report, --keep, --area-format)
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/plan.h"
#include "convert/run.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/host.h"
#include "platform/host/probe.h"

namespace korva::check {

inline constexpr std::size_t kWidth = 80;
inline constexpr std::size_t kIndent = 12;  // under the row's path

// `text` as lines of at most 80 columns, the first after `first`, the others
// indented by `indent`: broken at a space, else after a path separator, else
// where the line is full.
std::string Wrapped(const std::string& first, const std::string& text, std::size_t indent,
                    std::size_t width = kWidth);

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
           bool refused = false);
  void RowText(const std::string& status, const std::string& path, const std::string& what,
               bool refused);
  // Where a host path that is a symbolic link leads, in its canonical form;
  // nothing when it is no link.
  std::optional<std::string> LinkTarget(std::string path) const;
  // The host path a DOS path with a drive letter stands for when every name
  // is as written: the drive's directory, then the names.
  std::string PlainHostPath(const std::string& path) const;
  // A row for a problem, with what fixes it; a second problem at the same
  // path is the same problem said again, and left out.
  void Fault(const std::string& status, const std::string& path, const std::string& what,
             const std::string& fix, int code, bool refused = false);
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
  std::string Ending() const;

  const Host& host;
  // Whether the text is shown (--check); a run's check stops on its
  // problems alone, and leaves the rows out.
  bool shows = true;
  std::string text{};
  std::vector<Problem> problems{};
  std::vector<std::string> warnings{};
  std::set<std::string> problem_paths{};
};

std::string DriveFix(char letter);
bool Unmapped(const Host& host, const std::string& dos_path);
std::string TooLongWhat(const PathProbe& probe);

// Finds the installations: the answers, else the located defaults.
void Locate(Run& run);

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

// One planned file: what stands in the way of the run reading or writing
// it, as a problem, else what the run will do with it. A drive it finds
// unmapped goes into `unmapped`.
void CheckFile(Table& table, const PlannedFile& file, std::set<char>& unmapped);

// The variables that offer an installation, in the order the set-up tries
// them: one on an unmapped drive would be passed over, and a later one or the
// current directory offered instead.
void CheckVariables(Table& table, std::initializer_list<std::string_view> variables,
                    const std::string& marker, std::set<char>& unmapped);

// The files of one message base (BASE.J* or BASE.SQ*) from `i` on.
std::size_t LastOfBase(const RunPlan& plan, std::size_t i);

// Whether the file would get a row of a problem of its own.
bool FileInTheWay(const Host& host, const PlannedFile& file);

// Whether the file's own name is a symbolic link on the host.
bool IsLinkAt(const Host& host, const std::string& dos_path);

// Files of the plan the run reads from the Renegade installation, by what
// they are on the host, and every Telegard file the run would write over
// one of them (whatever path leads there: a shared directory, a link, a
// spelling in another case).
void CheckClashes(Table& table, const RunPlan& plan);

// A Telegard directory the run writes into that is one of the Renegade
// installation's own (its main, data, menu or message directory, however it
// is spelt or linked): the run would write Telegard's files into the
// Renegade installation. Said once for the directory, unless a file of it
// has said so already (a Telegard file written over a Renegade one).
void CheckRenegadeDirectories(Table& table, const Run& run, const RunPlan& plan);

// The rows of the plan: every file and directory, the cuts and refused
// paths, the Renegade version, the menus and the --area-format names; for
// --check (not `for_run`) also what earlier runs left. Drives found
// unmapped go into `unmapped`.
void CheckPlan(Run& run, const RunPlan& plan, Table& table, std::set<char>& unmapped, bool for_run);

// The --area-format names that name no message area of the plan, in the
// order of the answers; and the plan's message areas by their base names,
// as a complaint lists them ("EMAIL, GENERAL").
std::vector<std::string> UnknownAreaFormats(const Run& run, const RunPlan& plan);
std::string MessageAreaList(const RunPlan& plan);

// What earlier runs left: their safety folders with their sizes, a commit
// that was stopped part way (the next run finishes it), and the staged files
// of a run killed before its commit (the next run removes them). Notes, not
// problems: none of it stops a run.
void CheckEarlierRuns(const Run& run, const RunPlan& plan, Table& table);

// An installation korva converted before: when, and which files the run
// would replace have changed since (the run asks before replacing them;
// under --yes it stops unless --replace-changed is given): a warning.
void CheckLastConversion(const Run& run, const RunPlan& plan, Table& table);

}  // namespace korva::check
