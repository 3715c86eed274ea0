#include "driver/staging.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "convert/ordered_work.h"
#include "msgbase/baselock.h"
#include "platform/host/canonical_path.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/fileops.h"
#include "platform/host/lookup_cache.h"
#include "platform/host/text.h"

namespace korva {

namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The Telegard main directory on the host, with a trailing slash.
std::string TelegardMain(const Host& host, const std::string& telegard_path) {
  auto main = ResolveDosPath(host, telegard_path);
  if (!main) RaiseRuntimeError(kInvalidDrive, "the Telegard drive is not mapped");
  return WithSlash(AbsoluteHostPath(*main));
}

// The host directories that the plan's files are written into.
std::set<std::string> WrittenDirectories(const Run& run, const RunPlan& plan) {
  std::set<std::string> directories;
  for (const PlannedFile& file : plan.files) {
    if (!file.written) continue;
    auto host = ResolveDosPath(run.host, file.dos_path);
    if (!host) continue;
    auto canonical = CanonicalHostPath(run.host.volume(), *host);
    if (canonical) directories.insert(SplitHostPath(*canonical).first);
  }
  return directories;
}

bool IsStaged(const std::string& name) {
  return name.starts_with(StagingVolume::kStagedPrefix);
}

long long FolderBytes(Volume& volume, const std::string& folder) {
  std::vector<std::string> names;
  long long bytes = 0;
  if (volume.ListDirectory(folder, names) != 0) return 0;
  for (const std::string& name : names) {
    struct stat status;
    if (volume.Status(folder + "/" + name, status, false) == 0 && S_ISREG(status.st_mode)) {
      bytes += status.st_size;
    }
  }
  return bytes;
}

// A base's lock, taken on the old base before the commit replaces it.
struct HeldBase {
  File file;
  std::unique_ptr<BaseLock> lock;
};

}  // namespace

std::vector<std::string> FinishStoppedCommits(Run& run) {
  std::vector<std::string> lines;
  Volume& volume = run.host.volume();
  const std::string main = TelegardMain(run.host, run.telegard_path);
  for (const std::string& folder : UnfinishedCommits(volume, main)) {
    std::optional<CommitJournal> journal = ReadJournal(volume, folder);
    if (!journal) continue;  // its journal was never whole: its commit never began
    CarryOut(volume, *journal);
    lines.push_back("Finished the commit of an earlier run that was stopped part way: " +
                    std::to_string(journal->entries.size()) + " files put in place (" + folder +
                    ").");
  }
  // A run killed between making its safety folder and finishing its journal
  // changed nothing: the folder, which has no whole RESTORE.SH to offer, goes.
  for (const std::string& folder : RemoveCommitsNeverBegun(volume, main)) {
    lines.push_back(
        "Removed the safety folder of an earlier run that was stopped before its "
        "commit began (" +
        folder + ").");
  }
  return lines;
}

namespace {

// The staged files in host directories, each directory's sorted.
template <typename Directories>
std::vector<std::string> StagedFilesIn(Volume& volume, const Directories& directories) {
  std::vector<std::string> stale;
  for (const std::string& directory : directories) {
    std::vector<std::string> names;
    if (volume.ListDirectory(directory, names) != 0) continue;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (IsStaged(name)) stale.push_back(WithSlash(directory) + name);
    }
  }
  return stale;
}

}  // namespace

std::vector<std::string> StaleStagedFiles(const Run& run, const RunPlan& plan) {
  return StagedFilesIn(run.host.volume(), WrittenDirectories(run, plan));
}

std::vector<SafetyFolder> SafetyFolders(const Run& run) {
  std::vector<SafetyFolder> folders;
  auto main = ResolveDosPath(run.host, run.telegard_path);
  if (!main) return folders;
  Volume& volume = run.host.volume();
  std::vector<std::string> names;
  if (volume.ListDirectory(*main, names) != 0) return folders;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!name.starts_with("KORVA-")) continue;
    const std::string folder = WithSlash(*main) + name;
    struct stat status;
    if (volume.Status(folder, status, false) != 0 || !S_ISDIR(status.st_mode)) continue;
    struct stat undone;
    folders.push_back({folder, FolderBytes(volume, folder), CommitFinished(volume, folder),
                       volume.Status(folder + "/" + CommitJournal::kUndone, undone, false) == 0});
  }
  return folders;
}

namespace {

// Where a dry run stages the files of each of the plan's host directories
// that a drive reaches: its drive letter and its path on the drive
// (C/TG/DATA); a directory that no drive reaches keeps its whole host path.
std::vector<std::pair<std::string, std::string>> ScratchPlaces(
    const Host& host, const std::vector<std::pair<std::string, std::string>>& planned) {
  std::vector<std::pair<std::string, std::string>> places;
  for (const auto& [dos_path, host_path] : planned) {
    if (!HasDriveLetter(dos_path)) continue;
    const char letter = UpperChar(dos_path[0]);
    auto root = DriveMapping(host, letter);
    const std::string directory = SplitHostPath(host_path).first;
    auto canonical_root = root ? CanonicalHostPath(host.volume(), *root) : std::nullopt;
    auto canonical = CanonicalHostPath(host.volume(), directory);
    if (!canonical_root || !canonical || !HostPathInside(*canonical, *canonical_root)) continue;
    const std::size_t on_drive = *canonical_root == "/" ? 0 : canonical_root->size();
    places.emplace_back(directory, std::string(1, letter) + canonical->substr(on_drive));
  }
  return places;
}

}  // namespace

StagedRun::StagedRun(Run& run, const RunPlan& plan, const std::optional<Rehearsal>& rehearsal)
    : run_(run),
      previous_(run.host.volume()),
      stamp_(CompactStamp(run.host.Now())),
      tag_(NewStagingTag(stamp_)) {
  std::vector<std::string> written;
  std::set<std::string> directories;
  {
    // The staging volume looks at the host itself: the cache only finds
    // the host paths of the plan.
    CachedLookups cached(run.host);
    for (const PlannedFile& file : plan.files) {
      if (!file.written) continue;
      if (auto host = ResolveDosPath(run.host, file.dos_path)) {
        directories.insert(SplitHostPath(*host).first);
        planned_.emplace_back(file.dos_path, *host);
        written.push_back(std::move(*host));
      }
    }
  }
  std::optional<StagingVolume::Scratch> scratch;
  if (rehearsal) {
    scratch_.emplace(run.host, rehearsal->keep);
    scratch = StagingVolume::Scratch{scratch_->path(), ScratchPlaces(run.host, planned_)};
  } else {
    const std::vector<std::string> stale = StagedFilesIn(run.host.volume(), directories);
    for (const std::string& path : stale) run.host.volume().Remove(path);
  }
  staging_ = std::make_shared<StagingVolume>(
      previous_, tag_, std::vector<std::string>(directories.begin(), directories.end()), scratch);
  run.volumes.push_back(staging_);
  for (const std::string& host : written) staging_->Remember(host);
  run.host.set_volume(*staging_);
}

StagedRun::~StagedRun() {
  run_.host.set_volume(previous_);
  if (scratch_ && scratch_->kept()) {
    staging_->Committed();  // the dry run's files stay where they are
  } else {
    staging_->Discard();
  }
}

std::vector<std::string> StagedRun::Rehearsed() const {
  std::map<std::string, StagingVolume::Entry> entries;
  for (StagingVolume::Entry& entry : staging_->Entries()) {
    entries.emplace(entry.target, std::move(entry));
  }
  std::vector<std::string> lines;
  std::set<std::string> told;
  for (const auto& [dos_path, host_path] : planned_) {
    auto target = CanonicalHostPath(previous_, host_path);
    if (!target || !told.insert(*target).second) continue;
    auto entry = entries.find(*target);
    struct stat status;
    if (entry == entries.end() || entry->second.staged.empty() ||
        previous_.Status(entry->second.staged, status, /*follow_links=*/false) != 0) {
      continue;
    }
    lines.push_back(dos_path + "  " + std::to_string(status.st_size) + " bytes (" +
                    (entry->second.before.exists ? "replaced" : "new") + ")");
  }
  return lines;
}

void StagedRun::WriteSafetyFolder(const CommitJournal& journal) {
  const std::string& host_folder = journal.folder;
  std::string list;
  const std::string prefix = WithSlash(host_folder);
  for (const CommitEntry& entry : journal.entries) {
    if (entry.kept.starts_with(prefix)) {
      list += "  " + entry.kept.substr(prefix.size()) + "  was  " + entry.target + "\n";
    } else if (!entry.kept.empty()) {
      list +=
          "  " + entry.kept + "  (beside it, on another file system)  was  " + entry.target + "\n";
    } else {
      list += "  (new)  " + entry.target + "\n";
    }
  }
  auto write = [&](const std::string& name, const std::string& text) {
    File file = File::Create(run_.host, prefix + name, 1);
    file.Write(text.data(), text.size());
    file.Close();
  };
  write("RESTORE.TXT", std::string(kRestoreTextBegins) +
                           " converted the Renegade\nboard over them (" + stamp_ +
                           ").\n\n"
                           "To put the installation back as it was, run:  sh RESTORE.SH\n"
                           "in this folder, or:  korva --restore " +
                           host_folder +
                           "\nIt puts each file back in its place and removes the files that the\n"
                           "conversion made new. The files:\n\n" +
                           list);
  write("RESTORE.SH", RestoreScript(journal, std::string(kRestoreScriptHeadingBegins) +
                                                 " as it was before korva ran (" + stamp_ + ")."));
}

std::string StagedRun::Commit(bool keep_old, bool* begun) {
  run_.host.set_volume(previous_);
  Volume& volume = previous_;
  std::vector<std::string> changed = staging_->Changed();
  if (!changed.empty()) {
    std::string names;
    for (const std::string& path : changed) names += (names.empty() ? "" : ", ") + path;
    RaiseRuntimeError(kAccessDenied,
                      "another program changed " + names +
                          " while korva converted; nothing was changed (run korva again)");
  }

  // Every base's lock before the first rename: a BBS or tosser that has the
  // old base open is waited for, and one that keeps its lock stops the
  // commit before anything has changed.
  std::vector<HeldBase> held;
  const std::string messages = run_.telegard.config().messagePath();
  for (const RunReport::Base& base : run_.report.bases) {
    const std::string dos = messages + base.name + (base.format == 'J' ? ".JHR" : ".SQD");
    auto host = ResolveDosPath(run_.host, dos);
    if (!host || !FileExists(run_.host, *host)) continue;
    HeldBase hold{File::Open(run_.host, *host, 1, run_.host.sharing.default_open_mode),
                  std::make_unique<BaseLock>(run_.host.sharing)};
    if (!hold.lock->Lock(hold.file)) {
      RaiseRuntimeError(kLockViolation, "putting the new base in place of " + *host +
                                            ": another program holds the base's lock; nothing "
                                            "was changed");
    }
    held.push_back(std::move(hold));
  }

  const std::string main = TelegardMain(run_.host, run_.telegard_path);
  std::string folder;
  std::string host_folder;
  if (keep_old) {
    for (int number = 1; host_folder.empty(); ++number) {
      std::string name = "KORVA-" + stamp_;
      if (number > 1) name += '-' + std::to_string(number);
      if (MakeNewDirectory(run_.host, main + name)) {
        host_folder = main + name;
        folder = run_.telegard_path + name + "\\";
      }
    }
  } else {
    host_folder = main + ".korva-commit-" + tag_;
    MakeNewDirectory(run_.host, host_folder);
  }
  CommitJournal journal = PlanCommit(volume, *staging_, host_folder, tag_, keep_old);
  // A commit that stops before its journal is whole has changed nothing: its
  // folder, which would only mislead, goes.
  try {
    if (keep_old) WriteSafetyFolder(journal);
    WriteJournal(volume, journal);
  } catch (...) {
    for (const char* name : {"RESTORE.TXT", "RESTORE.SH", "JOURNAL.NEW", "JOURNAL"}) {
      volume.Remove(WithSlash(host_folder) + name);
    }
    volume.RemoveDirectory(host_folder);
    throw;
  }
  // From here on the journal has the staged files: a commit stopped part way
  // is finished by the next run, so nothing is discarded.
  staging_->Committed();
  if (begun != nullptr) *begun = true;
  // The directories at once, on a few of the run's threads.
  CarryOut(volume, journal,
           {&run_.host.threads(), ThreadsFor(run_.host, journal.entries.size(), /*most=*/4)});
  for (HeldBase& hold : held) {
    hold.lock->Forget();  // closing the file ends the lock
    hold.file.CloseQuietly();
  }
  int kept_beside = 0;
  for (const CommitEntry& entry : journal.entries) {
    kept_beside += !entry.kept.empty() && !entry.kept.starts_with(WithSlash(host_folder));
  }
  lines_.push_back("Commit: " + std::to_string(journal.entries.size()) + " files put in place" +
                   (keep_old ? ", the old ones kept in " + host_folder : ", the old ones removed"));
  if (keep_old && kept_beside > 0) {
    lines_.push_back(std::to_string(kept_beside) +
                     " old file(s) on another file system are kept beside their place under "
                     ".korva-old- names (RESTORE.TXT lists them).");
  }
  return folder;
}

int RestoreSafetyFolder(const Host& host, const std::string& folder, std::string& said) {
  Volume& volume = host.volume();
  std::optional<CommitJournal> journal = ReadJournal(volume, folder);
  if (!journal) {
    said = folder + " holds no commit journal of korva: nothing was put back.";
    return 2;
  }
  if (!CommitFinished(volume, folder)) {
    said = "The commit of " + folder +
           " was stopped part way: run korva on the installation first (it finishes the "
           "commit), or run sh RESTORE.SH there. Nothing was put back.";
    return 1;
  }
  std::vector<std::string> changed = ChangedSinceCommit(volume, folder);
  if (!changed.empty()) {
    said = "These files have changed since that run put them in place:\n";
    for (const std::string& path : changed) said += "  " + path + "\n";
    said += "Nothing was put back: putting the old files back would lose those changes.";
    return 1;
  }
  PutBack(volume, *journal);
  said = "Put back " + std::to_string(journal->entries.size()) + " files as they were before " +
         "that run.";
  return 0;
}

}  // namespace korva
