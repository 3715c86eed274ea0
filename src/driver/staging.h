// All or nothing: a run converts into staged files (platform/host/staging_volume.h)
// that no other program opens, reads them back, and only then puts them in
// place (platform/host/commit.h), keeping the old ones in the run's safety
// folder. Whatever stops the run before the commit leaves both installations
// as they were. A dry run is the same staged run with its staged files under
// a scratch directory, discarded or kept instead of committed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/plan.h"
#include "convert/run.h"
#include "driver/safety.h"
#include "platform/host/commit.h"
#include "platform/host/staging_volume.h"

namespace korva {

// The commits of earlier runs that were stopped part way (kill -9, a lost
// power supply), finished from their journals, their staged files having
// been verified. Only a folder whose journal can be trusted is acted on
// (platform/host/commit.h, StateOf): its entries must name files of the
// directories that `plan` writes into. One whose staged files are not what
// its journal says is undone from its kept files instead. Returns a line
// for each folder, for the screen and the report, an untrusted one's too.
// A file that another program changed meanwhile is left as that program
// left it, as the commit itself leaves it: said in the lines, left out of
// the folder's RESTORE.SH, and added to `undone` ("TARGET: why").
std::vector<std::string> FinishStoppedCommits(Run& run, const RunPlan& plan,
                                              std::vector<std::string>* undone = nullptr);

// Staged files that runs killed before their commit left in the directories
// the run writes (names of the exact staged form whose run is not running);
// a StagedRun removes them (under the run lock).
std::vector<std::string> StaleStagedFiles(const Run& run, const RunPlan& plan);
// The staged files in those directories of a korva run that is running
// now: its own until its commit, and never removed by another.
std::vector<std::string> LiveStagedFiles(const Run& run, const RunPlan& plan);
// Both at once, from one listing of each directory the plan writes.
struct StagedFilesOfRuns {
  std::vector<std::string> live;   // as LiveStagedFiles
  std::vector<std::string> stale;  // as StaleStagedFiles
};
StagedFilesOfRuns StagedFilesOfOtherRuns(const Run& run, const RunPlan& plan);

// The commit folders in the Telegard main directory (the safety folders
// KORVA-..., and a hidden one of a run without one that is not gone) with
// the bytes each holds and where each stands, judged against `plan`.
struct SafetyFolder {
  std::string host_path;
  long long bytes = 0;
  CommitFolderState state;
};
std::vector<SafetyFolder> SafetyFolders(const Run& run, const RunPlan& plan);
// The same for a command that has no plan (--prune-safety-folders): the
// safety folders in the Telegard main directory `main` (a host path), each
// judged against the installation's own directories, as --restore judges.
std::vector<SafetyFolder> InstallationSafetyFolders(const Host& host, const std::string& main);

// What makes a staged run a dry run: its files are staged under a scratch
// directory, each under its drive letter and DOS path there (C/TG/DATA/
// USERS.DAT), or its host path when no drive reaches it, and never
// committed. `keep`: --keep's directory, where they stay; else a new
// scratch directory that goes with the run.
struct Rehearsal {
  std::optional<std::string> keep;
};

class StagedRun {
 public:
  // From now on the run's files go through the staging volume; every file
  // of the plan is remembered as it is now. What killed runs staged in the
  // plan's directories goes first; a dry run touches neither installation.
  StagedRun(Run& run, const RunPlan& plan, const std::optional<Rehearsal>& rehearsal = {});
  StagedRun(const StagedRun&) = delete;
  StagedRun& operator=(const StagedRun&) = delete;
  // Puts the run's volume back; whatever was not committed is discarded,
  // but what a dry run keeps.
  ~StagedRun();

  StagingVolume& staging() { return *staging_; }

  // A dry run's scratch directory.
  const std::string& scratch_directory() const { return scratch_->path(); }
  // What a dry run wrote, one line for each file of the plan it wrote: its
  // DOS path, size, and whether it is new or replaces a file.
  std::vector<std::string> Rehearsed() const;

  // The commit: stops (the run-time error, nothing changed) when another
  // program changed a file the run replaces or holds a base's lock past its
  // retries, or a file system lacks the room the commit needs; else the
  // safety folder is made (unless !keep_old), the staged files made
  // durable (unless `unsafe_io`), the journal and RESTORE.SH written, and
  // every staged file put in place, but those another program changed
  // meanwhile (undone()). Returns the safety folder's DOS path (empty
  // without one). Without keep_old the old files go after it returns, on
  // the run's threads (LetGoOfOldFiles): the run's pool waits for them at
  // its end, so that the program does not end before they are gone.
  // `begun` is set once the journal is written: from then on a stop leaves
  // a commit for the next run to finish.
  std::string Commit(bool keep_old, bool* begun = nullptr, bool unsafe_io = false);
  // Until the old files of a commit without keep_old are gone.
  void WaitForOldFiles() {
    if (old_files_) old_files_->Wait();
  }

  // What the commit did, for the report.
  const std::vector<std::string>& lines() const { return lines_; }
  // The files the commit left as another program left them ("PATH: why").
  const std::vector<std::string>& undone() const { return undone_; }

 private:
  // The commit's folder: the safety folder KORVA-date-time (-2, -3, ... when
  // taken), or without keep_old the hidden .korva-commit-TAG. Returns its
  // DOS path (empty for the hidden one); `host_folder` gets its host path.
  std::string MakeCommitFolder(bool keep_old, std::string& host_folder);
  // RESTORE.TXT and RESTORE.SH into the journal's folder.
  void WriteSafetyFolder(const CommitJournal& journal);

  Run& run_;
  Volume& previous_;
  std::string stamp_;
  std::string tag_;
  // A dry run's; made before the staging volume, gone after it.
  std::optional<ScratchDirectory> scratch_;
  // A dry run's written files of the plan: DOS path, host path.
  std::vector<std::pair<std::string, std::string>> planned_;
  // Shared with the run (Run::volumes), so that a file of the run still open
  // when this goes is closed through a volume that is there.
  std::shared_ptr<StagingVolume> staging_;
  std::vector<std::string> lines_;
  std::vector<std::string> undone_;
  // The old files going after a commit without keep_old.
  std::shared_ptr<OldFilesGoing> old_files_;
};

// korva --restore FOLDER: what the folder's RESTORE.SH does, once it is sure
// that nothing the run put in place has changed since. Returns the exit
// code; `said` gets the lines to show.
int RestoreSafetyFolder(const Host& host, const std::string& folder, std::string& said);

}  // namespace korva
