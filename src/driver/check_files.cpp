// The checks of the plan's files one by one: what is at each path, the
// variables that offer an installation, and files and directories that
// clash between the installations.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <tuple>

#include "driver/check.h"
#include "driver/check_parts.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/environment.h"
#include "platform/host/text.h"
#include "renegade/file_bounds.h"

namespace korva::check {

namespace {

// A file the run writes: what stands in its way, else whether the run
// replaces or creates it.
void CheckWrittenFile(Table& table, const PlannedFile& file, const PathProbe& probe) {
  const std::string& path = file.dos_path;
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

// A file the run reads: what stands in its way, else that it is there (or,
// when the run can do without it, that it is not).
void CheckReadFile(Table& table, const PlannedFile& file, const PathProbe& probe) {
  const std::string& path = file.dos_path;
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

}  // namespace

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
    CheckWrittenFile(table, file, probe);
  } else {
    CheckReadFile(table, file, probe);
  }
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

}  // namespace korva::check
