// Putting a staged run's files in place, as dpkg puts a package's: first a
// journal naming every file, then for each one the old file kept under a
// second name (a hard link in the safety folder, or beside the file under a
// ".korva-old-" name when the folder lies on another mount) and the
// staged file swapped with it (renameat2(2) RENAME_EXCHANGE; a rename over
// it where the file system cannot swap), so that the name never goes
// missing and no byte is copied. A commit that is stopped part way (kill
// -9, a lost power supply) is finished from its journal by the next run:
// every staged file was verified, and made durable, before the journal was
// written, and the journal gives each one's size and checksum, so going
// forward is safe while they match (else the next run undoes the commit
// from the kept files). Only a journal that StateOf trusts is acted on.
// Each step is done so that doing it again does no harm. Without a safety
// folder (--no-backup) the old files are kept the same way in the commit's
// hidden folder until every new one is in place and DONE marks the commit
// finished; then they go, on the run's threads, while the run ends.
//
// Failures raise the run-time error like every file operation.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/staging_volume.h"
#include "platform/host/threads.h"
#include "platform/host/volume.h"

namespace korva {

// The names of a commit's folders: a safety folder KORVA-STAMP (a second
// one in the same second KORVA-STAMP-002), and a run without one keeps its
// journal in a hidden .korva-commit-TAG folder.
inline constexpr std::string_view kSafetyFolderPrefix = "KORVA-";
inline constexpr std::string_view kHiddenCommitPrefix = ".korva-commit-";
// A staged file beside its target: .korva-new-TAG-NAME.
inline constexpr std::string_view kStagedPrefix = StagingVolume::kStagedPrefix;
// The name of the `number`th safety folder made in the second `stamp`
// (from 1), numbered so that the names sort as they were made.
std::string SafetyFolderName(const std::string& stamp, int number);

struct CommitEntry {
  std::string target;  // host path of the file the run writes
  std::string staged;  // its staged file; empty: the run removes the target
  std::string kept;    // where the old file is kept; empty: there was none
  // The staged file's size and checksum as the journal has them (size -1:
  // none given).
  std::int64_t size = -1;
  std::uint64_t checksum = 0;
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
  // The journal while it is written, before it is whole.
  static constexpr const char* kJournalNew = "JOURNAL.NEW";
  // What a safety folder offers the sysop: how to put the files back, and
  // the script that does it.
  static constexpr const char* kRestoreText = "RESTORE.TXT";
  static constexpr const char* kRestoreScript = "RESTORE.SH";
  static constexpr std::string_view kKeptPrefix = ".korva-old-";
  // A kept file's second name (or, from another mount, its copy) while it
  // is put back.
  static constexpr std::string_view kRestorePrefix = ".korva-restore-";
  // The most that a JOURNAL or DONE may hold: a board of a million files.
  static constexpr std::int64_t kMostBytes = 256ll << 20;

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
// each file's writing-out started first, then each waited for, both on
// `threads`. Returns the files synced.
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
// keep_old DONE holds its first line alone, which marks the commit
// finished, and the kept files, the journal and the folder are left to
// LetGoOfOldFiles. The entries of one directory are put in place one after
// another, in the journal's order, in runs of at most 256 (a board of
// thousands of areas has them all in one directory), and the runs at once
// on `threads`. After a failure no further run is begun, and it is raised
// once those under way have ended (the commit is then one stopped part
// way).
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

// The old files that a commit without keep_old kept, once CarryOut has
// marked it finished, removed with its journal and its folder (DONE and the
// journal last, so that what is left of a run stopped meanwhile is a
// finished commit's folder, which the next run empties the same way). A file
// that cannot be removed is left to that run. Given a pool (and a volume
// shared by threads, which outlives the pool), the removal is handed to up
// to threads.most of its threads and this returns at once: Wait, or the end
// of the pool, which lets its tasks end first, waits for it. Else it is
// done here.
//
// Shared with the pool's tasks: what the constructor is given, immutable;
// the count of tasks under mutex_.
class OldFilesGoing {
 public:
  OldFilesGoing(Volume& volume, std::vector<std::string> old_files, std::string folder,
                std::size_t tasks);
  OldFilesGoing(const OldFilesGoing&) = delete;
  OldFilesGoing& operator=(const OldFilesGoing&) = delete;
  // Until every task has ended.
  void Wait();
  // Task n's share of the old files (n, n + tasks, ...); the last task to
  // end removes DONE, the journal and the folder.
  void RemoveShare(std::size_t n);

 private:
  Volume& volume_;
  const std::vector<std::string> old_files_;
  const std::string folder_;
  const std::size_t tasks_;
  std::mutex mutex_;
  std::condition_variable ended_;  // under mutex_
  std::size_t running_;            // under mutex_: the tasks not yet ended
};
std::shared_ptr<OldFilesGoing> LetGoOfOldFiles(Volume& volume, const CommitJournal& journal,
                                               CommitThreads threads = {});

// The journal in `folder`, if it holds one that is whole: a regular file
// (never a link) of at most kMostBytes, each line as WriteJournal writes
// it. Nothing about its entries is checked here (see StateOf).
std::optional<CommitJournal> ReadJournal(Volume& volume, const std::string& folder);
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
// finished or stopped part way: each old file put back over its target as
// PutBack does (by a second name, or moved, on one mount; copied only from
// another),
// each file the run made new removed, each staged file left over removed,
// and the journal renamed JOURNAL.UNDONE, so that the next run does not
// finish a commit that was undone.
std::string RestoreScript(const CommitJournal& journal, const std::string& heading);

// The targets that are no longer as the finished commit left them (another
// program, or a later run, has changed them since). Nothing when DONE is not
// one that CarryOut wrote (StateOf tells).
std::vector<std::string> ChangedSinceCommit(Volume& volume, const std::string& folder);
// What RestoreScript does, through the volume, the journal renamed
// JOURNAL.UNDONE and the date of the undoing noted in it. On the kept
// file's mount no byte is copied, so that it needs no free space: a second
// name of the kept file renamed over the target (the kept file stays in
// the folder), or, where no second name can be made (no free files left, a
// file system without hard links), the kept file moved there. A put-back
// stopped part way is finished by doing it again.
void PutBack(Volume& volume, const CommitJournal& journal,
             std::source_location where = std::source_location::current());

// Whether `entry`'s target has been put back already (by a put-back that
// was stopped part way): it is its kept file, or the kept file is gone (moved
// back), or the file the run made new is gone.
bool PutBackAlready(Volume& volume, const CommitEntry& entry);

// Where a commit folder stands. A folder is acted on (finished, put back,
// removed) only in the states that say so, and only when it is trusted.
enum class CommitState {
  kNeverBegun,    // no whole journal: the run stopped before its commit began
  kJournalWhole,  // the journal is whole and no file has been put in place
  kPartDone,      // some files are in place: the next run finishes it
  kDone,          // every file is in place (DONE written)
  kUndone,        // RESTORE.SH or --restore has put the old files back
};

// The host directories (canonical, without a trailing slash) that this
// installation's runs write into: the only ones a journal may act on.
struct CommitDirectories {
  std::set<std::string> directories;
  // Directories whose whole tree counts (--restore, which has no plan, takes
  // the Telegard main directory's).
  std::vector<std::string> trees;
  bool Holds(const std::string& directory) const;
};

struct CommitFolderState {
  CommitState state = CommitState::kNeverBegun;
  // Why korva will not act on the folder, in words; empty: it is trusted.
  std::string untrusted;
  // The journal (kJournalWhole, kPartDone, kDone), read whole and trusted.
  std::optional<CommitJournal> journal;
  // kUndone: when the old files were put back ("2027-01-03 15:04").
  std::string undone_on;
};

// The state of the commit folder `folder`, and whether it is trusted: the
// folder a real directory (no link) owned by the user running korva or by
// root and not writable by others; JOURNAL and DONE regular files of a
// bounded size, never followed through a link, each line as korva writes
// it; every entry's target in one of `directories`, its staged name of the
// staged form beside it, its kept name in the folder or of the kept form
// beside it; DONE naming only the journal's targets. The one answer that
// the recovery, --check and --restore act on.
CommitFolderState StateOf(Volume& volume, const std::string& folder,
                          const CommitDirectories& directories);

// The commit folders in `directory` (KORVA-..., .korva-commit-...), sorted.
std::vector<std::string> CommitFoldersIn(Volume& volume, const std::string& directory);

// The staged files of `journal`, not yet put in place, whose size or
// checksum is not what the journal says (empty, cut short, changed).
std::vector<std::string> StagedFilesNotAsJournaled(Volume& volume, const CommitJournal& journal);

// The size and checksum of the file at `path` (not followed through a
// link), as WriteJournal notes them; nothing when it cannot be read.
struct FileSum {
  std::int64_t size = 0;
  std::uint64_t checksum = 0;
  bool operator==(const FileSum&) const = default;
};
std::optional<FileSum> SumOfFile(Volume& volume, const std::string& path);

}  // namespace korva
