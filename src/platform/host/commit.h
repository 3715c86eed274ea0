// Putting a staged run's files in place, as dpkg puts a package's: first a
// journal naming every file, then for each one the old file kept under a
// second name (a hard link in the safety folder, or beside the file under a
// ".korva-old-" name when the folder lies on another mount) and the
// staged file swapped with it (renameat2(2) RENAME_EXCHANGE; a rename over
// it where the file system cannot swap), so that the name never goes
// missing and no byte is copied. A commit that is stopped part way (kill
// -9, a lost power supply) is finished from its journal by the next run:
// every staged file was verified, and made durable, before the journal was
// written, so going forward is safe. Each step is done so that doing it
// again does no harm.
// Without a safety folder (--no-backup) the old files are kept the same
// way in the commit's hidden folder until every new one is in place.
//
// Failures raise the run-time error like every file operation.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/staging_volume.h"
#include "platform/host/threads.h"
#include "platform/host/volume.h"

namespace korva {

struct CommitEntry {
  std::string target;  // host path of the file the run writes
  std::string staged;  // its staged file; empty: the run removes the target
  std::string kept;    // where the old file is kept; empty: there was none
  // Not in the journal: how the run first saw the target (a commit that a
  // run carries out itself; a stopped one finished by the next run has
  // none). The target is put in place only while it still looks so.
  std::optional<Fingerprint> before = std::nullopt;
};

struct CommitJournal {
  static constexpr const char* kJournal = "JOURNAL";
  static constexpr const char* kDone = "DONE";
  // The journal of a commit that RESTORE.SH has undone.
  static constexpr const char* kUndone = "JOURNAL.UNDONE";
  static constexpr std::string_view kKeptPrefix = ".korva-old-";

  std::string folder;  // host path of the folder that holds the journal
  // false (--no-backup): the old files go once every new one is in place,
  // and so does the folder.
  bool keep_old = true;
  std::vector<CommitEntry> entries;
};

// The commit of what `staging` holds: each old file kept in `folder` as
// NNNN-NAME when the folder lies on its mount (link(2) and rename(2) do
// not cross mounts, bind mounts of one file system included), else beside
// it as .korva-old-TAG-NAME. A kept name that is already there (no run
// made it) is never used: another one is chosen.
CommitJournal PlanCommit(Volume& volume, const StagingVolume& staging, const std::string& folder,
                         const std::string& tag, bool keep_old);

// Stops the commit before it begins (the run-time error 101, nothing
// changed) when a file system it writes has too few free files (inodes) or
// bytes for what the commit makes there: the safety folder's files (DONE,
// written last, among them), the kept names being made (a hard link costs
// an inode on tmpfs until its swap is done) and the directories' growth. A
// commit that runs out half way would leave the tree mixed, or one that no
// next run can finish.
void RequireRoomForCommit(Volume& volume, const CommitJournal& journal,
                          std::source_location where = std::source_location::current());

// The threads a commit may use: up to `most` of `pool`'s at once (none
// given: the calling thread alone). The volume must then be shared by
// threads.
struct CommitThreads {
  ThreadPool* pool = nullptr;
  std::size_t most = 1;
};

// Every staged file's data, and the directory entries of their names, made
// durable before the journal is: the file system writes a swapped file out
// in its own time (ext4 does not at RENAME_EXCHANGE), and a journal that
// survives a power failure must find its staged files whole. dpkg's way:
// each file's writing-out started first, then each waited for. Returns the
// files synced.
std::size_t MakeStagedFilesDurable(Volume& volume, const CommitJournal& journal,
                                   CommitThreads threads = {},
                                   std::source_location where = std::source_location::current());

// The journal, written whole under a name of its own, made durable (fsync,
// and its folder) and renamed into place: from then on the commit is
// finished whatever stops the program. With MakeStagedFilesDurable before
// it, a lost power supply finds the journal whole, the staged files whole
// and (with a safety folder) the old files.
void WriteJournal(Volume& volume, const CommitJournal& journal,
                  std::source_location where = std::source_location::current());
// What a commit left undone so as to lose no other program's file: each
// target left as the other program left it, with why.
struct CommitOutcome {
  struct Undone {
    std::string target;
    std::string why;
  };
  std::vector<Undone> undone;
};

// Every entry put in place, the changed directories made durable, then the
// folder's DONE file written with how each target looks now; without
// keep_old the kept files and the folder go. The entries of one directory
// are put in place one after another, in the journal's order, and the
// directories at once on `threads`. After a failure no further directory is
// begun, and it is raised once those under way have ended (the commit is
// then one stopped part way).
//
// Another program's file is never lost: an entry whose target no longer
// looks as the run first saw it, whose kept name is not the target's own
// file, or whose new target another program made meanwhile (a new target is
// put in place only where no file has its name) is left undone, its staged
// file removed and the other program's file left where it was; a file that
// another program put at the target between the last look and the swap is
// swapped back. Each is in the outcome.
CommitOutcome CarryOut(Volume& volume, const CommitJournal& journal, CommitThreads threads = {},
                       std::source_location where = std::source_location::current());

// The journal in `folder`, if it holds one.
std::optional<CommitJournal> ReadJournal(Volume& volume, const std::string& folder);
// Whether the commit of the journal in `folder` was finished.
bool CommitFinished(Volume& volume, const std::string& folder);
// The commit folders in `directory` (safety folders KORVA-..., and the
// hidden .korva-commit-... of a run without one) whose commit was begun and
// not finished.
std::vector<std::string> UnfinishedCommits(Volume& volume, const std::string& directory);

// How the files a run writes into its folder before the journal is whole
// begin: RESTORE.TXT, RESTORE.SH (its heading, after "#!/bin/sh" and "# ")
// and the journal, first written as JOURNAL.NEW.
inline constexpr std::string_view kRestoreTextBegins =
    "These are the Telegard files as they were before korva";
inline constexpr std::string_view kRestoreScriptHeadingBegins =
    "Puts the Telegard installation back";
inline constexpr std::string_view kJournalBegins = "korva commit journal 1";

// The commit folders in `directory` whose commit never began (the run was
// stopped before its journal was whole): they hold nothing but RESTORE.TXT,
// RESTORE.SH and JOURNAL.NEW, each as the run begins them (or empty, cut
// short), and are removed. A folder with any other file, or with a file of
// those names that another hand wrote, is kept.
std::vector<std::string> RemoveCommitsNeverBegun(Volume& volume, const std::string& directory);

// A shell script that puts back what the commit changed, whether it
// finished or stopped part way: each old file copied back over its target,
// each file the run made new removed, each staged file left over removed,
// and the journal renamed JOURNAL.UNDONE, so that the next run does not
// finish a commit that was undone.
std::string RestoreScript(const CommitJournal& journal, const std::string& heading);

// The targets that are no longer as the finished commit left them (another
// program, or a later run, has changed them since).
std::vector<std::string> ChangedSinceCommit(Volume& volume, const std::string& folder);
// What RestoreScript does, through the volume; the kept files stay.
void PutBack(Volume& volume, const CommitJournal& journal,
             std::source_location where = std::source_location::current());

}  // namespace korva
