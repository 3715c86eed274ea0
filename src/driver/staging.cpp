#include "driver/staging.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "msgbase/baselock.h"
#include "platform/host/canonical_path.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/fileops.h"
#include "platform/host/interrupt.h"
#include "platform/host/lookup_cache.h"
#include "platform/host/ordered_work.h"
#include "platform/host/text.h"
#include "telegard/store.h"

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
  // The canonical form of each host directory, found once: a board of many
  // areas has tens of thousands of files in a few directories.
  std::map<std::string, std::optional<std::string>> canonical_directories;
  Volume& volume = run.host.volume();
  for (const PlannedFile& file : plan.files) {
    if (!file.written) continue;
    auto host = ResolveDosPath(run.host, file.dos_path);
    if (!host) continue;
    // A file that is no link (or is not there) lies in its directory's
    // canonical form; a link's target may lie anywhere.
    struct stat status;
    const int seen = volume.Status(*host, status, /*follow_links=*/false);
    if ((seen == 0 && !S_ISLNK(status.st_mode)) || seen == -ENOENT) {
      const std::string directory = SplitHostPath(*host).first;
      auto known = canonical_directories.find(directory);
      if (known == canonical_directories.end()) {
        known =
            canonical_directories.emplace(directory, CanonicalHostPath(volume, directory)).first;
      }
      if (known->second) directories.insert(*known->second);
      continue;
    }
    auto canonical = CanonicalHostPath(volume, *host);
    if (canonical) directories.insert(SplitHostPath(*canonical).first);
  }
  return directories;
}

// A staged file of a run that is not running: the exact staged form, and
// its process gone. A sysop's own ".korva-new-notes" is no staged file.
bool IsStale(const std::string& name) {
  auto parsed = ParseStagedName(name);
  return parsed && !ProcessAlive(parsed->pid);
}

// A staged file of any run.
bool IsStaged(const std::string& name) {
  return ParseStagedName(name).has_value();
}

// A staged file of a run that is running now.
bool IsLive(const std::string& name) {
  auto parsed = ParseStagedName(name);
  return parsed && ProcessAlive(parsed->pid);
}

// The hidden folder of a finished commit without a safety folder (DONE
// written, its old files still going), trusted: its old files, journal and
// folder are only to be removed.
bool FinishedWithoutSafetyFolder(const std::string& folder, const CommitFolderState& state) {
  return SplitHostPath(folder).second.starts_with(kHiddenCommitPrefix) && state.untrusted.empty() &&
         state.state == CommitState::kDone && state.journal && !state.journal->keep_old;
}

// Adds up the regular files directly in the folder and does not go into subdirectories: files of
// 300 and 200 bytes beside a subdirectory give 500. A folder that cannot be listed counts as 0.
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
  // Closing this handle ends the lock, so it has to stay open for as long as the old base must be
  // kept from other programs.
  File file;
  std::unique_ptr<BaseLock> lock;
};

}  // namespace

namespace {

// The canonical form of a host directory, without a trailing slash.
std::optional<std::string> CanonicalDirectory(Volume& volume, const std::string& directory) {
  std::string path = directory;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return CanonicalHostPath(volume, path);
}

// The directories of this installation that a journal may act on: those
// the plan writes into, and the Telegard main directory.
CommitDirectories PlannedDirectories(const Run& run, const RunPlan& plan, const std::string& main) {
  CommitDirectories directories;
  for (const std::string& directory : WrittenDirectories(run, plan)) {
    directories.directories.insert(directory);
  }
  if (auto canonical = CanonicalDirectory(run.host.volume(), main)) {
    directories.directories.insert(*canonical);
  }
  return directories;
}

// How to get rid of a commit folder that korva will not act on.
std::string UntrustedLine(const std::string& folder, const std::string& why) {
  return "Left alone the commit folder " + folder + ": " + why +
         ". korva never carries out a journal it cannot trust; if no korva run of yours "
         "made the folder, remove it (rm -r '" +
         folder + "').";
}

// The folder's RESTORE.SH without the entries a commit left undone, under
// the heading it had.
void RewriteRestoreScript(Run& run, const CommitJournal& journal, const CommitOutcome& outcome) {
  const std::string path = WithSlash(journal.folder) + CommitJournal::kRestoreScript;
  std::string heading = std::string(kRestoreScriptHeadingBegins) + ".";
  if (FileExists(run.host, path)) {
    File old = File::OpenRead(run.host, path, 1);
    std::string text(static_cast<std::size_t>(std::min<std::int64_t>(old.Size(), 4096)), '\0');
    old.Read(text.data(), text.size());
    old.Close();
    // "#!/bin/sh", then "# " and the heading.
    const std::size_t first = text.find('\n');
    const std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (second != std::string::npos && text.compare(first + 1, 2, "# ") == 0) {
      const std::string line = text.substr(first + 3, second - first - 3);
      if (line.starts_with(kRestoreScriptHeadingBegins)) heading = line;
    }
  }
  CommitJournal done = journal;
  std::set<std::string> left;
  for (const CommitOutcome::Undone& u : outcome.undone) left.insert(u.target);
  std::erase_if(done.entries, [&](const CommitEntry& e) { return left.contains(e.target); });
  const std::string script = RestoreScript(done, heading);
  File file = File::Create(run.host, path, 1);
  file.Write(script.data(), script.size());
  file.Close();
}

}  // namespace

std::vector<std::string> FinishStoppedCommits(Run& run, const RunPlan& plan,
                                              std::vector<std::string>* undone) {
  std::vector<std::string> lines;
  Volume& volume = run.host.volume();
  const std::string main = TelegardMain(run.host, run.telegard_path);
  // Found only where there is a commit folder to judge: an installation
  // without one (most runs) needs no look-up of the plan's files.
  std::optional<CommitDirectories> directories;
  for (const std::string& folder : CommitFoldersIn(volume, main)) {
    if (!directories) directories = PlannedDirectories(run, plan, main);
    CommitFolderState state = StateOf(volume, folder, *directories);
    if (FinishedWithoutSafetyFolder(folder, state)) {
      // Stopped while its old files went: the rest of them go now.
      LetGoOfOldFiles(volume, *state.journal);
      lines.push_back(
          "Removed the old files of an earlier run without a safety folder, which was stopped "
          "after its commit as it removed them (" +
          folder + ").");
      continue;
    }
    if (state.state != CommitState::kJournalWhole && state.state != CommitState::kPartDone) {
      continue;
    }
    if (!state.untrusted.empty()) {
      lines.push_back(UntrustedLine(folder, state.untrusted));
      continue;
    }
    const CommitJournal& journal = *state.journal;
    // A staged file that is not what the run staged (emptied or cut short
    // by a lost power supply) is never put in place: what was put in place
    // goes back from the kept files.
    const std::vector<std::string> wrong = StagedFilesNotAsJournaled(volume, journal);
    if (!wrong.empty()) {
      PutBack(volume, journal);
      std::string names;
      for (const std::string& path : wrong) names += (names.empty() ? "" : ", ") + path;
      if (!journal.keep_old) {
        for (const CommitEntry& entry : journal.entries) {
          if (!entry.kept.empty()) volume.Remove(entry.kept);
        }
        volume.Remove(folder + "/" + CommitJournal::kUndone);
        volume.RemoveDirectory(folder);
      }
      lines.push_back(
          "Undid the commit of an earlier run that was stopped part way, from its "
          "kept files: its staged " +
          names + " did not match its journal, so none of it was put in place (" + folder + ").");
      continue;
    }
    const CommitOutcome outcome = CarryOut(volume, journal);
    if (!journal.keep_old) LetGoOfOldFiles(volume, journal);
    lines.push_back("Finished the commit of an earlier run that was stopped part way: " +
                    std::to_string(journal.entries.size() - outcome.undone.size()) +
                    " files put in place (" + folder + ").");
    if (outcome.undone.empty()) continue;
    std::string list = "It left " + std::to_string(outcome.undone.size()) +
                       " file(s) as another program changed them (not converted; run korva "
                       "again when it is done):";
    for (const CommitOutcome::Undone& u : outcome.undone) {
      list += "\n  " + u.target + ": " + u.why;
      if (undone != nullptr) undone->push_back(u.target + ": " + u.why);
    }
    lines.push_back(list);
    // RESTORE.SH leaves those files alone, as the commit's own does: they
    // hold another program's data, which putting the old ones back would
    // lose.
    if (journal.keep_old) {
      // A signal that came meanwhile waits for it too, as in the commit.
      const int waiting = TakeInterrupt();
      RewriteRestoreScript(run, journal, outcome);
      if (waiting != 0) RequestInterrupt(waiting);
    }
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

// The staged files in host directories that `is` takes, each directory's
// sorted.
template <typename Directories>
std::vector<std::string> StagedFilesIn(Volume& volume, const Directories& directories,
                                       bool (*is)(const std::string&)) {
  std::vector<std::string> found;
  for (const std::string& directory : directories) {
    std::vector<std::string> names;
    if (volume.ListDirectory(directory, names) != 0) continue;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (is(name)) found.push_back(WithSlash(directory) + name);
    }
  }
  return found;
}

}  // namespace

std::vector<std::string> StaleStagedFiles(const Run& run, const RunPlan& plan) {
  return StagedFilesIn(run.host.volume(), WrittenDirectories(run, plan), IsStale);
}

std::vector<std::string> LiveStagedFiles(const Run& run, const RunPlan& plan) {
  return StagedFilesIn(run.host.volume(), WrittenDirectories(run, plan), IsLive);
}

StagedFilesOfRuns StagedFilesOfOtherRuns(const Run& run, const RunPlan& plan) {
  StagedFilesOfRuns found;
  for (std::string& path :
       StagedFilesIn(run.host.volume(), WrittenDirectories(run, plan), IsStaged)) {
    (IsLive(SplitHostPath(path).second) ? found.live : found.stale).push_back(std::move(path));
  }
  return found;
}

std::vector<SafetyFolder> SafetyFolders(const Run& run, const RunPlan& plan) {
  std::vector<SafetyFolder> folders;
  auto main = ResolveDosPath(run.host, run.telegard_path);
  if (!main) return folders;
  Volume& volume = run.host.volume();
  std::optional<CommitDirectories> directories;  // found at the first folder
  for (const std::string& folder : CommitFoldersIn(volume, WithSlash(*main))) {
    if (!directories) directories = PlannedDirectories(run, plan, *main);
    CommitFolderState state = StateOf(volume, folder, *directories);
    // A run without a safety folder keeps its hidden one only while its
    // commit is under way.
    const bool hidden = SplitHostPath(folder).second.starts_with(kHiddenCommitPrefix);
    if (hidden && state.untrusted.empty() && state.state == CommitState::kNeverBegun) continue;
    if (FinishedWithoutSafetyFolder(folder, state)) continue;  // the next run empties it
    folders.push_back({folder, FolderBytes(volume, folder), std::move(state)});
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
        if (rehearsal) planned_.emplace_back(file.dos_path, *host);
        written.push_back(std::move(*host));
      }
    }
  }
  std::optional<StagingVolume::Scratch> scratch;
  if (rehearsal) {
    scratch_.emplace(run.host, rehearsal->keep);
    scratch = StagingVolume::Scratch{scratch_->path(), ScratchPlaces(run.host, planned_)};
  } else {
    const std::vector<std::string> stale = StagedFilesIn(run.host.volume(), directories, IsStale);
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
  write(CommitJournal::kRestoreText,
        std::string(kRestoreTextBegins) + " converted the Renegade\nboard over them (" + stamp_ +
            ").\n\n"
            "To put the installation back as it was, run:  sh RESTORE.SH\n"
            "in this folder, or:  korva --restore " +
            host_folder +
            "\nIt puts each file back in its place and removes the files that the\n"
            "conversion made new. The files:\n\n" +
            list);
  write(CommitJournal::kRestoreScript,
        RestoreScript(journal, std::string(kRestoreScriptHeadingBegins) +
                                   " as it was before korva ran (" + stamp_ + ")."));
}

std::string StagedRun::MakeCommitFolder(bool keep_old, std::string& host_folder) {
  const std::string main = TelegardMain(run_.host, run_.telegard_path);
  if (!keep_old) {
    host_folder = main + std::string(kHiddenCommitPrefix) + tag_;
    MakeNewDirectory(run_.host, host_folder);
    return "";
  }
  for (int number = 1;; ++number) {
    const std::string name = SafetyFolderName(stamp_, number);
    if (MakeNewDirectory(run_.host, main + name)) {
      host_folder = main + name;
      return run_.telegard_path + name + "\\";
    }
  }
}

std::string StagedRun::Commit(bool keep_old, bool* begun, bool unsafe_io) {
  run_.host.set_volume(previous_);
  staging_->ForgetUnwritten();  // nothing writes through it from here: room for the journal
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

  std::string host_folder;
  std::string folder = MakeCommitFolder(keep_old, host_folder);
  CommitJournal journal = PlanCommit(volume, *staging_, host_folder, tag_, keep_old);
  const CommitThreads threads{&run_.host.threads(),
                              ThreadsFor(run_.host, journal.entries.size(), /*most=*/4)};
  // A commit that stops before its journal is whole has changed nothing: its
  // folder, which would only mislead, goes.
  try {
    RequireRoomForCommit(volume, journal);
    if (!unsafe_io) {
      const auto started = std::chrono::steady_clock::now();
      const std::size_t files = MakeStagedFilesDurable(volume, journal, threads);
      char seconds[32];
      std::snprintf(
          seconds, sizeof seconds, "%.3f s",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      lines_.push_back("Durable: " + std::to_string(files) +
                       " staged files written out to the disk before the journal (" + seconds +
                       ").");
    }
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
  const CommitOutcome outcome = CarryOut(volume, journal, threads);
  // The commit is finished: without a safety folder the old files go on the
  // run's threads while the run ends.
  if (!keep_old) old_files_ = LetGoOfOldFiles(volume, journal, threads);
  for (HeldBase& hold : held) {
    hold.lock->Forget();  // closing the file ends the lock
    hold.file.CloseQuietly();
  }
  int kept_beside = 0;
  for (const CommitEntry& entry : journal.entries) {
    kept_beside += !entry.kept.empty() && !entry.kept.starts_with(WithSlash(host_folder));
  }
  const std::size_t placed = journal.entries.size() - outcome.undone.size();
  lines_.push_back("Commit: " + std::to_string(placed) + " files put in place" +
                   (keep_old ? ", the old ones kept in " + host_folder : ", the old ones removed"));
  if (keep_old && kept_beside > 0) {
    lines_.push_back(std::to_string(kept_beside) +
                     " old file(s) on another mount are kept beside their place under "
                     ".korva-old- names (RESTORE.TXT lists them).");
  }
  if (unsafe_io) {
    lines_.push_back(
        "--unsafe-io: the staged files were not made durable before the journal; a power "
        "failure during the commit may leave some of them empty.");
  }
  for (const CommitOutcome::Undone& u : outcome.undone) {
    undone_.push_back(u.target + ": " + u.why);
  }
  if (!outcome.undone.empty()) {
    // RESTORE.SH and RESTORE.TXT leave the files left undone alone: they
    // hold another program's data, which putting the old ones back would
    // lose.
    if (keep_old) {
      CommitJournal done = journal;
      std::set<std::string> left;
      for (const CommitOutcome::Undone& u : outcome.undone) left.insert(u.target);
      std::erase_if(done.entries, [&](const CommitEntry& e) { return left.contains(e.target); });
      // A signal that came during the commit waits for this too: a RESTORE.SH
      // that still named those files would put the old ones over the other
      // program's. It is acted on once the commit has ended.
      const int waiting = TakeInterrupt();
      WriteSafetyFolder(done);
      if (waiting != 0) RequestInterrupt(waiting);
    }
  }
  return folder;
}

namespace {

// The host directory of the drive that the DOS directory `dos` lies on, as
// the Telegard main directory `main` implies it when `dos` lies below it:
// /srv/bbs/TG and C:\TG\DATA\ make drive C: /srv/bbs.
std::optional<std::string> DriveImplied(const std::string& main, const std::string& dos) {
  if (!HasDriveLetter(dos)) return std::nullopt;
  std::vector<std::string> names;
  std::string name;
  for (char c : dos.substr(2) + "\\") {
    if (c == '\\' || c == '/') {
      if (!name.empty()) names.push_back(UpperCase(name));
      name.clear();
    } else {
      name += c;
    }
  }
  std::vector<std::string> host = HostPathComponents(main);
  std::erase(host, std::string());
  for (std::size_t k = std::min(names.size(), host.size()); k > 0; --k) {
    bool same = true;
    for (std::size_t i = 0; i < k && same; ++i)
      same = UpperCase(host[host.size() - k + i]) == names[i];
    if (!same) continue;
    std::string root;
    for (std::size_t i = 0; i + k < host.size(); ++i) root += "/" + host[i];
    return root.empty() ? "/" : root;
  }
  return std::nullopt;
}

// The directories a safety folder's journal may act on, without a plan:
// the Telegard main directory that holds the folder and those below it, the
// directories its CONFIG.TG names, and those of the file lists in its
// FAREAS.DAT. --restore may be given no drives: the drive of the Telegard
// main directory is then the one its place implies.
CommitDirectories InstallationDirectories(const Host& given, const std::string& folder) {
  Volume& volume = given.volume();
  CommitDirectories directories;
  auto main = CanonicalDirectory(volume, SplitHostPath(folder).first);
  if (!main) return directories;
  directories.trees.push_back(*main);
  try {
    const std::string telegard_path = WithSlash(*main);  // the store keeps a reference
    TelegardStore read(telegard_path, given);
    read.LoadTelegardConfig();
    const TelegardConfig& config = read.config();
    HostSettings settings = given.settings;
    for (const std::string& dos : {config.dataDir(), config.menuPath(), config.messagePath()}) {
      if (!HasDriveLetter(dos) || settings.Drive(UpperChar(dos[0]))) continue;
      if (auto root = DriveImplied(*main, dos)) settings.MapDrive(UpperChar(dos[0]), *root);
    }
    const Host host(settings, volume);
    auto add = [&](const std::string& dos_file) {
      auto path = ResolveDosPath(host, dos_file);
      if (!path) return;
      if (auto canonical = CanonicalDirectory(volume, SplitHostPath(*path).first)) {
        directories.directories.insert(*canonical);
      }
    };
    for (const std::string& directory :
         {config.dataDir(), config.menuPath(), config.messagePath(), config.fileListPath()}) {
      if (!directory.empty()) add(directory + "X");
    }
    const std::string areas_path = config.dataDir() + "FAREAS.DAT";
    if (FileExists(host, areas_path)) {
      File areas = File::OpenRead(host, areas_path, FileAreaRecord::kSize);
      for (std::int64_t n = areas.Size(); n > 0; --n) {
        FileAreaRecord area;
        areas.Read(area.data(), 1);
        add(FileListBaseName(area) + ".FB");
      }
    }
  } catch (const RuntimeError&) {
    // Without a readable CONFIG.TG only the main directory's tree is known.
  }
  return directories;
}

}  // namespace

int RestoreSafetyFolder(const Host& host, const std::string& given, std::string& said) {
  Volume& volume = host.volume();
  std::string folder = given;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const CommitFolderState state = StateOf(volume, folder, InstallationDirectories(host, folder));
  // Ended before it began (the installation's files are read through the
  // file operations, which an interrupt stops): nothing was put back.
  if (InterruptRequested()) {
    said = "Nothing was put back.";
    return 1;
  }
  if (state.state == CommitState::kUndone && state.untrusted.empty()) {
    said = "The files of " + folder + " were already put back on " + state.undone_on +
           ": nothing more to do.";
    return 0;
  }
  if (state.state == CommitState::kNeverBegun) {
    said = folder + " holds no commit journal of korva: nothing was put back.";
    return 2;
  }
  if (!state.untrusted.empty()) {
    said = folder + " cannot be trusted: " + state.untrusted +
           ". Nothing was put back. If the run had drives mapped, give them here too (--drive "
           "X=DIR); if no korva run of yours made the folder, remove it (rm -r '" +
           folder + "').";
    return 2;
  }
  if (state.state != CommitState::kDone) {
    said = "The commit of " + folder +
           " was stopped part way: run korva on the installation first (it finishes the "
           "commit), or run sh RESTORE.SH there. Nothing was put back.";
    return 1;
  }
  std::vector<std::string> changed = ChangedSinceCommit(volume, folder);
  // A put-back stopped part way is finished: the files it put back differ
  // from what the commit left, as they should.
  std::erase_if(changed, [&](const std::string& target) {
    return std::any_of(
        state.journal->entries.begin(), state.journal->entries.end(),
        [&](const CommitEntry& e) { return e.target == target && PutBackAlready(volume, e); });
  });
  if (!changed.empty()) {
    said = "These files have changed since that run put them in place:\n";
    for (const std::string& path : changed) said += "  " + path + "\n";
    said += "Nothing was put back: putting the old files back would lose those changes.";
    return 1;
  }
  // PutBack goes from the journal's last entry to its first. The files that
  // say which directories the installation writes (and so which a journal
  // may act on) go back last, so that a put-back stopped part way is one
  // that --restore, run again, still trusts and finishes.
  CommitJournal journal = *state.journal;
  std::stable_partition(journal.entries.begin(), journal.entries.end(), [](const CommitEntry& e) {
    const std::string name = UpperCase(SplitHostPath(e.target).second);
    return name == "CONFIG.TG" || name == "FAREAS.DAT";
  });
  PutBack(volume, journal);
  said = "Put back " + std::to_string(state.journal->entries.size()) +
         " files as they were before that run.";
  return 0;
}

std::vector<SafetyFolder> InstallationSafetyFolders(const Host& host, const std::string& main) {
  std::vector<SafetyFolder> folders;
  Volume& volume = host.volume();
  for (const std::string& folder : CommitFoldersIn(volume, WithSlash(main))) {
    if (SplitHostPath(folder).second.starts_with(kHiddenCommitPrefix)) continue;
    folders.push_back({folder, FolderBytes(volume, folder),
                       StateOf(volume, folder, InstallationDirectories(host, folder))});
  }
  return folders;
}

}  // namespace korva
