// What the command line asks that the run could not do, said before the run
// reads anything: a --report file or a --keep directory of either
// installation, an --area-format name that names no message area.
#include <sys/stat.h>

#include <map>
#include <set>

#include "driver/check.h"
#include "driver/check_parts.h"
#include "platform/host/canonical_path.h"
#include "platform/host/dospath.h"
#include "platform/host/fileops.h"
#include "platform/host/lookup_cache.h"
#include "platform/host/text.h"

namespace korva {

using check::LoadRecord;
using check::Locate;
using check::Table;
using check::Unmapped;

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

// Which planned files can be the --report file on the host, told from
// their directories rather than file by file: a board of very many areas
// plans tens of thousands of files in a few directories. A file can be the
// report only when it lies in the directory that holds the report's one name
// (past any link), or its own name is a link, or the report has more than one
// name (a hard link) or is no ordinary file; a suspect is then compared by
// what it is on the host. Where a directory cannot be told, every file of it
// is a suspect.
class ReportSuspects {
 public:
  ReportSuspects(const Host& host, const std::string& report_file, const PathIdentity& report)
      : host_(host), exists_(report.exists) {
    if (!report.known) {
      none_ = true;  // no file of the plan is it
      return;
    }
    if (!report.exists) {
      // Only a file missing from the report's own directory, of its name.
      home_ = report;
      return;
    }
    struct stat status {};
    if (host.volume().Status(report_file, status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_nlink != 1) {
      all_ = true;
      return;
    }
    const auto canonical = CanonicalHostPath(host.volume(), report_file);
    if (!canonical) {
      all_ = true;
      return;
    }
    home_ = IdentifyHostPath(host, SplitHostPath(*canonical).first);
    if (!home_.known || !home_.exists) all_ = true;
  }

  bool Suspect(const std::string& dos_dir, const std::string& dos_name) {
    if (none_ || all_) return all_;
    auto known = directories_.find(UpperCase(dos_dir));
    if (known == directories_.end())
      known = directories_.emplace(UpperCase(dos_dir), Look(dos_dir)).first;
    const Directory& directory = known->second;
    return directory.all || directory.links.contains(UpperCase(dos_name));
  }

 private:
  struct Directory {
    bool all = false;             // every file of it is a suspect
    std::set<std::string> links;  // the names of its links, in upper case
  };

  Directory Look(const std::string& dos_dir) const {
    Directory directory;
    const PathIdentity identity = IdentifyPath(host_, dos_dir);
    if (!identity.known || !identity.exists ||
        (identity.device == home_.device && identity.inode == home_.inode)) {
      directory.all = true;
      return directory;
    }
    // A report not yet there is no file of another directory, not even
    // through a link (one to a missing file leads nowhere); one that is
    // there can be a file of it only through a link of that file's name.
    if (!exists_) return directory;
    Volume& volume = host_.volume();
    const auto host_dir = ResolveDosPath(host_, dos_dir);
    std::vector<std::string> names;
    if (!host_dir || volume.ListDirectory(*host_dir, names) != 0) {
      directory.all = true;
      return directory;
    }
    const std::string prefix = host_dir->back() == '/' ? *host_dir : *host_dir + "/";
    for (const std::string& name : names) {
      struct stat status {};
      if (volume.Status(prefix + name, status, /*follow_links=*/false) != 0 ||
          S_ISLNK(status.st_mode)) {
        directory.links.insert(UpperCase(name));
      }
    }
    return directory;
  }

  const Host& host_;
  const bool exists_;
  bool none_ = false;
  bool all_ = false;
  PathIdentity home_{};                             // the directory that holds the report's name
  std::map<std::string, Directory> directories_{};  // by the DOS directory, in upper case
};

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
  ReportSuspects suspects(run.host, report_file, report);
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
    if (same_name ||
        (suspects.Suspect(dos_dir, dos_name) && IdentifyPath(run.host, file.dos_path) == report)) {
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
    const std::vector<std::string> unknown = check::UnknownAreaFormats(run, plan);
    if (!unknown.empty()) {
      return "--area-format " + ShownDosPath(unknown.front()) +
             ": no message area has that base name; the areas are " + check::MessageAreaList(plan);
    }
  } catch (...) {
    // What the run cannot read it says itself, in its own words.
  }
  return std::nullopt;
}

}  // namespace korva
