#include "platform/host/commit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/host/canonical_path.h"
#include "platform/host/commit_trust.h"
#include "platform/host/error.h"
#include "platform/host/ordered_work.h"

namespace korva {

namespace {

using Where = std::source_location;

// How a staged file's name begins.
constexpr std::string_view kStaged = StagingVolume::kStagedPrefix;

// RESTORE.SH's first line, and the start of the second, its heading.
const std::string kScriptBegins = "#!/bin/sh\n# ";

[[noreturn]] void Fail(int result, const std::string& what, const Where& where) {
  RaiseRuntimeError(DosErrorFromErrno(-result), what + ": " + HostErrorText(-result), where);
}

// A host call made again for as long as a signal interrupts it (EINTR): a
// link, rename, swap, unlink, sync or open that was interrupted did
// nothing, and asked again it does what it was asked. A signal that comes
// in the commit must never stop it half way.
template <class Call>
auto Retrying(Call&& call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (result != -EINTR) return result;
  }
}

bool Exists(Volume& volume, const std::string& path) {
  struct stat status;
  return volume.Status(path, status, /*follow_links=*/false) == 0;
}

void SyncPath(Volume& volume, const std::string& path, const Where& where) {
  int fd = Retrying([&] { return volume.Open(path, O_RDONLY | O_NONBLOCK); });
  if (fd < 0) Fail(fd, "opening " + path + " to make it durable", where);
  int result = Retrying([&] { return volume.Sync(fd); });
  volume.Close(fd);
  // A file system that cannot sync a directory has nothing more to do.
  if (result != 0 && result != -EINVAL && result != -EROFS) {
    Fail(result, "making " + path + " durable", where);
  }
}

// A text file written in pieces of 16 KiB, so that the journal of a board
// of many thousands of files is never held whole; synced by Finish.
class PieceWriter {
 public:
  PieceWriter(Volume& volume, std::string path, const Where& where)
      : volume_(volume), path_(std::move(path)), where_(where) {
    fd_ = Retrying(
        [&] { return volume_.Open(path_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644); });
    if (fd_ < 0) Fail(fd_, "creating " + path_, where_);
  }
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;
  ~PieceWriter() {
    if (fd_ >= 0) volume_.Close(fd_);
  }
  void Add(std::string_view text) {
    piece_ += text;
    if (piece_.size() >= kPiece) Flush();
  }
  void Finish() {
    Flush();
    int result = Retrying([&] { return volume_.Sync(fd_); });
    if (int closed = volume_.Close(fd_); result == 0) result = closed;
    fd_ = -1;
    if (result != 0) Fail(result, "writing " + path_, where_);
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{16} * 1024;
  void Flush() {
    if (int put = WriteAll(volume_, fd_, piece_.data(), piece_.size(),
                           static_cast<std::int64_t>(written_));
        put != 0) {
      Fail(put, "writing " + path_, where_);
    }
    written_ += piece_.size();
    piece_.clear();
  }

  Volume& volume_;
  const std::string path_;
  const Where where_;
  int fd_ = -1;
  std::string piece_;
  std::size_t written_ = 0;
};

std::string Join(const std::string& folder, const std::string& name) {
  return folder + (folder.ends_with('/') ? "" : "/") + name;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

bool Lstat(Volume& volume, const std::string& path, struct stat& status) {
  return volume.Status(path, status, /*follow_links=*/false) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How the file at `path` looks now (links not followed); not there: exists
// false.
Fingerprint Looks(Volume& volume, const std::string& path) {
  struct stat status;
  return Lstat(volume, path, status) ? Fingerprint::Of(status) : Fingerprint{};
}

// Why an entry is left undone; nothing when it was not.
using Undone = std::optional<std::string>;

bool NoHardLinks(int result) {
  return result == -EPERM || result == -EXDEV || result == -EMLINK || result == -EOPNOTSUPP;
}

bool CannotDo(int result) {
  return result == -EINVAL || result == -ENOSYS || result == -EOPNOTSUPP;
}

// A second name for the old file, or (where the file system has no hard
// links) the old file moved there. A kept name that is there already must
// be the target's own file (a stopped commit made it); any other file
// there is no one's to trust.
Undone Keep(Volume& volume, const CommitEntry& entry, const Where& where) {
  struct stat target;
  if (entry.kept.empty() || !Lstat(volume, entry.target, target)) return {};
  struct stat kept;
  if (Lstat(volume, entry.kept, kept)) {
    if (SameFile(kept, target)) return {};
    return "its kept name " + entry.kept + " is a file this commit did not make";
  }
  int result = Retrying([&] { return volume.Link(entry.target, entry.kept); });
  if (result == -EEXIST) return "another program took its kept name " + entry.kept;
  if (result == 0) return {};
  if (NoHardLinks(result)) {
    result = Retrying([&] { return volume.Rename(entry.target, entry.kept); });
    if (result == 0) return {};
  }
  Fail(result, "keeping " + entry.target + " as " + entry.kept, where);
}

// An entry left undone: the other program's file stays where it is, and of
// the run's own files the staged one goes, and the kept name when it holds
// the old file the run made it for.
Undone LeaveUndone(Volume& volume, const CommitEntry& entry, const std::string& why,
                   bool kept_is_ours) {
  if (!entry.staged.empty()) Retrying([&] { return volume.Remove(entry.staged); });
  if (kept_is_ours && !entry.kept.empty()) {
    struct stat kept;
    struct stat target;
    // The kept name goes only where another name still holds its file.
    if (Lstat(volume, entry.kept, kept) &&
        (!Lstat(volume, entry.target, target) || !SameFile(kept, target) || kept.st_nlink > 1)) {
      Retrying([&] { return volume.Remove(entry.kept); });
    }
  }
  return why;
}

// A new target put in place only where no file has its name, so that a
// file another program made there meanwhile is never replaced; where the
// file system cannot rename so, a link does it (it never replaces either).
Undone PutNew(Volume& volume, const CommitEntry& entry, const Where& where) {
  int result = Retrying([&] { return volume.RenameNoReplace(entry.staged, entry.target); });
  if (CannotDo(result)) {
    result = Retrying([&] { return volume.Link(entry.staged, entry.target); });
    if (result == 0) {
      Retrying([&] { return volume.Remove(entry.staged); });
      return {};
    }
    if (NoHardLinks(result)) {
      struct stat there;
      result = Lstat(volume, entry.target, there)
                   ? -EEXIST
                   : Retrying([&] { return volume.Rename(entry.staged, entry.target); });
    }
  }
  if (result == -EEXIST) {
    struct stat staged;
    struct stat there;
    // A link made by a commit stopped part way: the staged name was to go.
    if (Lstat(volume, entry.staged, staged) && Lstat(volume, entry.target, there) &&
        SameFile(staged, there)) {
      Retrying([&] { return volume.Remove(entry.staged); });
      return {};
    }
    return LeaveUndone(volume, entry, "another program made it while korva committed",
                       /*kept_is_ours=*/false);
  }
  if (result != 0) Fail(result, "renaming " + entry.staged + " to " + entry.target, where);
  return {};
}

// A staged file put in place of its target. The old file first gets its
// kept name; then the staged file and the target swap names, so that the
// target's name is never missing, and the staged name, which holds the old
// file from then on, goes. Swapped, the new file is written out by the file
// system in its own time; renamed over the old one, ext4 would write it out
// then and there (so that a crash leaves no empty file), one file after
// another. A target that has no kept name had no file to swap with, and
// where the file system cannot swap a rename does it. Each state between
// the steps tells which step comes next: the staged name and the kept one
// are the same file once the two have swapped.
//
// Just before the swap the target must still be as the run first saw it
// and its kept name its own file; just after, the file swapped out must be
// that file still. Else another program has written or replaced it, and its
// file is left (or swapped back) in place.
Undone PutInPlace(Volume& volume, const CommitEntry& entry, const Where& where) {
  struct stat staged;
  if (!Lstat(volume, entry.staged, staged)) return {};  // in place
  struct stat kept;
  if (!entry.kept.empty() && Lstat(volume, entry.kept, kept) && SameFile(kept, staged)) {
    // Swapped already: the staged name, the old file's second name, goes.
    if (int result = Retrying([&] { return volume.Remove(entry.staged); });
        result != 0 && result != -ENOENT) {
      Fail(result, "removing " + entry.staged, where);
    }
    return {};
  }
  if (entry.before && Looks(volume, entry.target) != *entry.before) {
    return LeaveUndone(volume, entry, "another program changed it while korva committed", false);
  }
  if (auto why = Keep(volume, entry, where)) return LeaveUndone(volume, entry, *why, false);
  struct stat target;
  if (entry.kept.empty() || !Lstat(volume, entry.target, target)) {
    // No old file (or it was moved to its kept name): nothing to swap with.
    if (entry.before && entry.before->exists && !entry.kept.empty() &&
        !Lstat(volume, entry.kept, kept)) {
      return LeaveUndone(volume, entry, "another program removed it while korva committed", true);
    }
    return PutNew(volume, entry, where);
  }
  // The kept link is the target's own file, and the target is still as the
  // run saw it: the link did not take a file another program put there.
  if (!Lstat(volume, entry.kept, kept) || !SameFile(kept, target)) {
    return LeaveUndone(volume, entry, "another program replaced it while korva committed", true);
  }
  if (entry.before && Fingerprint::Of(target) != *entry.before) {
    return LeaveUndone(volume, entry, "another program changed it while korva committed", true);
  }
  int result = Retrying([&] { return volume.Exchange(entry.staged, entry.target); });
  if (result == 0) {
    struct stat out;
    const bool same = Lstat(volume, entry.staged, out) && SameFile(out, kept) &&
                      (!entry.before || Fingerprint::Of(out) == *entry.before);
    if (!same) {
      // Another program's file (or its write) came between the look and the
      // swap: it goes back to its name, and the new file out.
      if (int back = Retrying([&] { return volume.Exchange(entry.staged, entry.target); });
          back != 0) {
        // Under a name that no sweep of staged files takes for one.
        auto [directory, name] = SplitHostPath(entry.staged);
        std::string other = Join(directory, ".korva-other-" + name.substr(kStaged.size()));
        if (Retrying([&] { return volume.RenameNoReplace(entry.staged, other); }) != 0)
          other = entry.staged;
        return "another program wrote it while korva committed; its file is kept as " + other +
               " and the new one is in place";
      }
      return LeaveUndone(volume, entry, "another program wrote it while korva committed", true);
    }
    if (int removed = Retrying([&] { return volume.Remove(entry.staged); });
        removed != 0 && removed != -ENOENT) {
      Fail(removed, "removing " + entry.staged, where);
    }
    return {};
  }
  if (!CannotDo(result)) {
    Fail(result, "putting " + entry.staged + " in place of " + entry.target, where);
  }
  // No swaps on this file system: renamed over the old file, which its kept
  // name holds.
  if (int renamed = Retrying([&] { return volume.Rename(entry.staged, entry.target); });
      renamed != 0) {
    Fail(renamed, "renaming " + entry.staged + " to " + entry.target, where);
  }
  return {};
}

// A target the run removes: kept first, and removed only while it is the
// file the run saw.
Undone TakeAway(Volume& volume, const CommitEntry& entry, const Where& where) {
  struct stat target;
  if (!Lstat(volume, entry.target, target)) return {};
  if (entry.before && Fingerprint::Of(target) != *entry.before) {
    return LeaveUndone(volume, entry, "another program changed it while korva committed", false);
  }
  if (auto why = Keep(volume, entry, where)) return LeaveUndone(volume, entry, *why, false);
  struct stat kept;
  if (!entry.kept.empty() && Lstat(volume, entry.target, target) &&
      !(Lstat(volume, entry.kept, kept) && SameFile(kept, target))) {
    return LeaveUndone(volume, entry, "another program replaced it while korva committed", true);
  }
  if (int result = Retrying([&] { return volume.Remove(entry.target); });
      result != 0 && result != -ENOENT) {
    Fail(result, "removing " + entry.target, where);
  }
  return {};
}

// A copy of a kept old file, with its mode and owner, streamed through a
// buffer (a message base may be larger than memory would like).
void CopyKept(Volume& volume, const std::string& kept, const std::string& copy,
              const Where& where) {
  int from = Retrying([&] { return volume.Open(kept, O_RDONLY | O_NONBLOCK); });
  if (from < 0) Fail(from, "reading " + kept, where);
  struct stat status;
  int result = volume.StatusOf(from, status);
  int to = result == 0 ? Retrying([&] {
    return volume.Open(copy, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  })
                       : result;
  if (to < 0) {
    volume.Close(from);
    Fail(to, "creating " + copy, where);
  }
  std::int64_t bytes = 0;
  result = CopyDescriptor(volume, from, to, bytes);
  if (result == 0) {
    volume.ChangeMode(to, status.st_mode & 07777);
    volume.ChangeOwner(to, status.st_uid, status.st_gid);  // kept as made when not allowed
    result = Retrying([&] { return volume.Sync(to); });
  }
  volume.Close(from);
  if (int closed = volume.Close(to); result == 0) result = closed;
  if (result != 0) {
    Retrying([&] { return volume.Remove(copy); });
    Fail(result, "copying " + kept + " to " + copy, where);
  }
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string FingerprintLine(const std::string& target, const Fingerprint& print) {
  return "after\t" + target + "\t" + std::to_string(print.exists ? 1 : 0) + "\t" +
         std::to_string(print.device) + "\t" + std::to_string(print.inode) + "\t" +
         std::to_string(print.size) + "\t" + std::to_string(print.modified_ns) + "\n";
}

}  // namespace

namespace {

// The mount of a directory (statx's mount id; its device where the host
// cannot say), so that two mounts of one file system count as two.
std::optional<std::pair<bool, std::uint64_t>> MountOf(Volume& volume, const std::string& path) {
  std::uint64_t id = 0;
  if (volume.MountId(path, id) == 0) return std::pair{true, id};
  struct stat status;
  if (volume.Status(path, status) != 0) return std::nullopt;
  return std::pair{false, static_cast<std::uint64_t>(status.st_dev)};
}

}  // namespace

CommitJournal PlanCommit(Volume& volume, const StagingVolume& staging, const std::string& folder,
                         const std::string& tag, bool keep_old) {
  CommitJournal journal;
  journal.folder = folder;
  journal.keep_old = keep_old;
  const auto folder_mount = MountOf(volume, folder);
  std::map<std::string, std::optional<std::pair<bool, std::uint64_t>>> mounts;
  std::set<std::string> chosen;
  // A name no file has yet, nor an earlier entry: a kept name already there
  // was made by no step of this commit, and is never trusted. The others
  // are DIRECTORY/HEAD-2-TAIL, -3, ..., so that a kept name beside its
  // target still ends in "-" and the target's name.
  auto free_name = [&](const std::string& directory, const std::string& head,
                       const std::string& tail) {
    std::string name = Join(directory, head + tail);
    struct stat status;
    for (int n = 2; chosen.contains(name) || Lstat(volume, name, status); ++n) {
      std::string numbered = head;
      numbered += std::to_string(n);
      numbered += '-';
      numbered += tail;
      name = Join(directory, numbered);
    }
    chosen.insert(name);
    return name;
  };
  int number = 0;
  // Entries() is a copy made for this: its paths move into the journal.
  std::vector<StagingVolume::Entry> staged_entries = staging.Entries();
  journal.entries.reserve(staged_entries.size());
  for (StagingVolume::Entry& staged : staged_entries) {
    CommitEntry entry{std::move(staged.target), std::move(staged.staged), ""};
    entry.before = staged.before;
    struct stat status;
    // Without a safety folder the old files are kept only until the commit
    // ends: a commit stopped part way is finished, never undone.
    if (Lstat(volume, entry.target, status)) {
      auto [directory, name] = SplitHostPath(entry.target);
      auto mount = mounts.find(directory);
      if (mount == mounts.end())
        mount = mounts.emplace(directory, MountOf(volume, directory)).first;
      if (folder_mount && mount->second == folder_mount) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%04d-", ++number);
        entry.kept = free_name(folder, prefix, name);
      } else {
        entry.kept = free_name(directory, std::string(CommitJournal::kKeptPrefix) + tag + "-", name);
      }
    }
    journal.entries.push_back(std::move(entry));
  }
  return journal;
}

namespace {

// What the commit makes on one file system.
struct Needs {
  std::string directory;  // one of its directories, for the message
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

}  // namespace

void RequireRoomForCommit(Volume& volume, const CommitJournal& journal, Where where) {
  constexpr std::int64_t kBlock = 4096;
  std::map<dev_t, Needs> needs;
  auto need = [&](const std::string& directory, std::int64_t files, std::int64_t bytes) {
    struct stat status;
    if (volume.Status(directory, status) != 0) return;
    Needs& n = needs[status.st_dev];
    if (n.directory.empty()) n.directory = directory;
    n.files += files;
    n.bytes += bytes;
  };
  // The folder's files: RESTORE.TXT, RESTORE.SH, the journal under both its
  // names, DONE, the report and the preview; each several times a journal
  // line an entry, and a block or more each.
  std::int64_t journal_bytes = 64;
  std::map<std::string, std::int64_t> entry_bytes;  // directory growth, by directory
  std::map<std::string, std::int64_t> links;        // kept names, by directory
  for (const CommitEntry& entry : journal.entries) {
    journal_bytes += static_cast<std::int64_t>(entry.target.size() + entry.staged.size() +
                                               entry.kept.size() + 16);
    if (!entry.kept.empty()) {
      auto [directory, name] = SplitHostPath(entry.kept);
      entry_bytes[directory] += static_cast<std::int64_t>(name.size()) + 16;
      ++links[directory];
    }
  }
  // A hard link costs an inode on tmpfs until the staged name it replaces
  // goes, one swap later: a few at once, one for each thread of the commit.
  for (const auto& [directory, count] : links) need(directory, std::min<std::int64_t>(count, 4), 0);
  need(journal.folder, 8, 4 * journal_bytes + 8 * kBlock + (256 << 10));
  for (const auto& [directory, bytes] : entry_bytes) {
    need(directory, 0, (bytes + kBlock - 1) / kBlock * kBlock + kBlock);
  }
  for (const auto& [device, n] : needs) {
    const std::int64_t free_files = volume.FreeFiles(n.directory);
    const std::int64_t free_bytes = volume.FreeSpace(n.directory);
    const bool files_short = free_files >= 0 && free_files < n.files;
    const bool bytes_short = free_bytes >= 0 && free_bytes < n.bytes;
    if (!files_short && !bytes_short) continue;
    RaiseRuntimeError(kDiskWriteError,
                      "the commit needs " + std::to_string(n.files) + " free files (inodes) and " +
                          std::to_string(n.bytes) + " free bytes on the file system of " +
                          n.directory + ", which has " +
                          (free_files >= 0 ? std::to_string(free_files) : "uncounted") + " and " +
                          std::to_string(free_bytes) +
                          "; nothing was changed (free some room there, then run korva again)",
                      where);
  }
}

void WriteJournal(Volume& volume, const CommitJournal& journal, Where where) {
  for (const CommitEntry& entry : journal.entries) {
    for (const std::string* path : {&entry.target, &entry.staged, &entry.kept}) {
      if (path->find_first_of("\t\n") != std::string::npos) {
        RaiseRuntimeError(kPathNotFound, "the path " + *path + " holds a tab or a line end", where);
      }
    }
  }
  // Every staged file is there: the journal names nothing that is not.
  for (const CommitEntry& entry : journal.entries) {
    struct stat status;
    if (!entry.staged.empty() && volume.Status(entry.staged, status, /*follow_links=*/false) != 0) {
      RaiseRuntimeError(kFileNotFound, "the staged file " + entry.staged + " is gone", where);
    }
  }
  // The folder is korva's own, which no other user may write into: the
  // next run trusts its journal only then (a umask of 0 would leave it open).
  if (int fd = Retrying(
          [&] { return volume.Open(journal.folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW); });
      fd >= 0) {
    struct stat status;
    if (volume.StatusOf(fd, status) == 0 && (status.st_mode & S_IWOTH) != 0) {
      volume.ChangeMode(fd, status.st_mode & 07775);
    }
    volume.Close(fd);
  }
  const std::string path = Join(journal.folder, CommitJournal::kJournal);
  const std::string half = Join(journal.folder, CommitJournal::kJournalNew);
  {
    PieceWriter file(volume, half, where);
    file.Add(std::string(kJournalBegins) + "\nkeep\t" + (journal.keep_old ? "1" : "0") + "\n");
    // Each staged file's size and checksum, so that the next run puts in
    // place only what the run staged.
    for (const CommitEntry& entry : journal.entries) {
      std::string sum = "-\t-";
      if (!entry.staged.empty()) {
        std::optional<FileSum> staged = SumOfFile(volume, entry.staged);
        if (!staged) {
          RaiseRuntimeError(kDiskReadError, "the staged file " + entry.staged + " cannot be read",
                            where);
        }
        sum = std::to_string(staged->size) + "\t" + std::to_string(staged->checksum);
      }
      file.Add("entry\t" + entry.target + "\t" + entry.staged + "\t" + entry.kept + "\t" + sum +
               "\n");
    }
    file.Add("end\n");
    file.Finish();
  }
  if (int result = Retrying([&] { return volume.Rename(half, path); }); result != 0) {
    Fail(result, "renaming " + half + " to " + path, where);
  }
  SyncPath(volume, journal.folder, where);
}

std::size_t MakeStagedFilesDurable(Volume& volume, const CommitJournal& journal,
                                   CommitThreads threads, Where where) {
  std::vector<const std::string*> files;
  std::set<std::string> directories;
  for (const CommitEntry& entry : journal.entries) {
    if (entry.staged.empty()) continue;
    files.push_back(&entry.staged);
    directories.insert(SplitHostPath(entry.staged).first);
  }
  // First every file's writing-out begun, so that the disk works on all of
  // them while the second pass waits for each in turn.
  auto each = [&](std::size_t n, bool wait) {
    const std::string& path = *files[n];
    int fd = Retrying([&] { return volume.Open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW); });
    if (fd < 0) Fail(fd, "opening " + path + " to make it durable", where);
    int result = wait ? Retrying([&] { return volume.SyncData(fd); })
                      : Retrying([&] { return volume.StartWriteOut(fd); });
    volume.Close(fd);
    if (!wait) return;  // a file system without it is waited for in the second pass
    if (result != 0 && result != -EINVAL && result != -EROFS) {
      Fail(result, "making " + path + " durable", where);
    }
  };
  DoEach(threads.pool, threads.most, files.size(), [&](std::size_t n) { each(n, false); });
  DoEach(threads.pool, threads.most, files.size(), [&](std::size_t n) { each(n, true); });
  for (const std::string& directory : directories) SyncPath(volume, directory, where);
  return files.size();
}

namespace {
// The most entries of one directory that one job of CarryOut puts in place.
constexpr std::size_t kEntriesAJob = 256;
}  // namespace

CommitOutcome CarryOut(Volume& volume, const CommitJournal& journal, CommitThreads threads,
                       Where where) {
  // The entries by directory, each directory's in the journal's order, and
  // a directory of many cut into runs of kEntriesAJob: a board of thousands
  // of areas keeps them all in one directory.
  std::vector<std::vector<const CommitEntry*>> directories;
  {
    std::map<std::string, std::size_t> numbers;
    for (const CommitEntry& entry : journal.entries) {
      const std::string directory = SplitHostPath(entry.target).first;
      auto at = numbers.find(directory);
      if (at == numbers.end() || directories[at->second].size() == kEntriesAJob) {
        at = numbers.insert_or_assign(directory, directories.size()).first;
        directories.emplace_back();
      }
      directories[at->second].push_back(&entry);
    }
  }
  // Each directory's job fills its own slot.
  std::vector<std::vector<CommitOutcome::Undone>> undone(directories.size());
  DoEach(threads.pool, threads.most, directories.size(), [&](std::size_t n) {
    for (const CommitEntry* entry : directories[n]) {
      Undone why = entry->staged.empty() ? TakeAway(volume, *entry, where)
                                         : PutInPlace(volume, *entry, where);
      if (why) undone[n].push_back({entry->target, *why});
    }
  });
  CommitOutcome outcome;
  for (auto& in_directory : undone) {
    for (auto& u : in_directory) outcome.undone.push_back(std::move(u));
  }
  std::set<std::string> undone_targets;
  for (const CommitOutcome::Undone& u : outcome.undone) undone_targets.insert(u.target);
  // The names the swaps changed, durable before DONE says the commit is
  // finished: the directories of the targets and of the kept names beside
  // them.
  {
    std::set<std::string> changed;
    for (const CommitEntry& entry : journal.entries) {
      changed.insert(SplitHostPath(entry.target).first);
      if (!entry.kept.empty()) changed.insert(SplitHostPath(entry.kept).first);
    }
    for (const std::string& directory : changed) SyncPath(volume, directory, where);
  }
  if (!journal.keep_old) {
    // Everything is in place: DONE, its first line alone, says so (no run
    // needs to know how the targets looked), and the old files, the journal
    // and the folder are LetGoOfOldFiles's.
    PieceWriter done(volume, Join(journal.folder, CommitJournal::kDone), where);
    done.Add("korva commit finished\n");
    done.Finish();
    return outcome;
  }
  {
    PieceWriter done(volume, Join(journal.folder, CommitJournal::kDone), where);
    done.Add("korva commit finished\n");
    for (const CommitEntry& entry : journal.entries) {
      // A new target left undone holds another program's file, which the
      // commit did not make: as the commit left it, it is "not there", so
      // that --restore never takes it for the run's and removes it.
      const bool others = undone_targets.contains(entry.target) && entry.kept.empty();
      done.Add(FingerprintLine(entry.target,
                               others ? Fingerprint{} : Fingerprint::Now(volume, entry.target)));
    }
    done.Finish();
  }
  SyncPath(volume, journal.folder, where);
  return outcome;
}

OldFilesGoing::OldFilesGoing(Volume& volume, std::vector<std::string> old_files, std::string folder,
                             std::size_t tasks)
    : volume_(volume),
      old_files_(std::move(old_files)),
      folder_(std::move(folder)),
      tasks_(std::max<std::size_t>(tasks, 1)),
      running_(tasks_) {}

void OldFilesGoing::Wait() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [&] { return running_ == 0; });
}

void OldFilesGoing::RemoveShare(std::size_t n) {
  // Letting an old file go frees its blocks, the longest part of it.
  for (std::size_t i = n; i < old_files_.size(); i += tasks_) {
    Retrying([&] { return volume_.Remove(old_files_[i]); });
  }
  {
    std::lock_guard hold(mutex_);
    if (--running_ > 0) return;
  }
  // The last: every old file has gone (or is left to the next run).
  for (const char* name : {CommitJournal::kDone, CommitJournal::kJournal}) {
    Retrying([&] { return volume_.Remove(Join(folder_, name)); });
  }
  volume_.RemoveDirectory(folder_);
  {
    std::lock_guard hold(mutex_);
    ended_.notify_all();
  }
}

std::shared_ptr<OldFilesGoing> LetGoOfOldFiles(Volume& volume, const CommitJournal& journal,
                                               CommitThreads threads) {
  std::vector<std::string> old_files;
  for (const CommitEntry& entry : journal.entries) {
    if (!entry.kept.empty()) old_files.push_back(entry.kept);
  }
  const bool on_the_pool = threads.pool != nullptr && volume.SharedByThreads();
  const std::size_t tasks =
      on_the_pool ? std::max<std::size_t>(1, std::min(threads.most, old_files.size())) : 1;
  auto going = std::make_shared<OldFilesGoing>(volume, std::move(old_files), journal.folder, tasks);
  for (std::size_t n = 0; n < tasks; ++n) {
    // The task holds the work alive after this returns; a pool that has no
    // thread to give leaves it to this one.
    if (!on_the_pool || !threads.pool->Post([going, n] { going->RemoveShare(n); })) {
      going->RemoveShare(n);
    }
  }
  return going;
}

namespace {

// The lines of `text` after its first, which must be `first_line`; nothing
// when it is not, or when the last line has no line end (cut short).
std::optional<std::vector<std::string>> LinesAfter(std::string_view text,
                                                   std::string_view first_line) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const std::size_t line_end = text.find('\n', at);
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at, line_end - at);
    at = line_end + 1;
    if (first) {
      if (line != first_line) return std::nullopt;
      first = false;
    } else {
      lines.emplace_back(line);
    }
  }
  if (first) return std::nullopt;
  return lines;
}

}  // namespace

std::optional<CommitJournal> ParseJournal(std::string_view text, const std::string& folder,
                                          bool undone) {
  std::optional<std::vector<std::string>> lines = LinesAfter(text, kJournalBegins);
  if (!lines) return std::nullopt;
  CommitJournal journal;
  journal.folder = folder;
  bool ended = false;
  for (const std::string& line : *lines) {
    if (ended) {
      if (undone && line.starts_with("undone")) continue;
      return std::nullopt;
    }
    std::vector<std::string> fields = Fields(line);
    if (fields.size() == 2 && fields[0] == "keep" && (fields[1] == "0" || fields[1] == "1")) {
      journal.keep_old = fields[1] == "1";
    } else if ((fields.size() == 4 || fields.size() == 6) && fields[0] == "entry") {
      CommitEntry entry{fields[1], fields[2], fields[3]};
      if (fields.size() == 6 && !(fields[4] == "-" && fields[5] == "-")) {
        if (!ParseNumber(fields[4], entry.size) || entry.size < 0 ||
            !ParseNumber(fields[5], entry.checksum)) {
          return std::nullopt;
        }
      }
      journal.entries.push_back(std::move(entry));
    } else if (line == "end") {
      ended = true;
    } else {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;  // written by halves: the rename makes it whole
  return journal;
}

std::optional<CommitJournal> ReadJournal(Volume& volume, const std::string& folder) {
  auto text = ReadCommitFile(volume, Join(folder, CommitJournal::kJournal), kJournalBegins);
  if (!text) return std::nullopt;
  return ParseJournal(*text, folder);
}

namespace {

// Whether the file at `path` begins as `beginning` does, as far as it goes.
bool BeginsAs(Volume& volume, const std::string& path, std::string_view beginning) {
  int fd = Retrying([&] { return volume.Open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW); });
  if (fd < 0) return false;
  struct stat status;
  std::string head(beginning.size(), '\0');
  ssize_t got = -1;
  if (volume.StatusOf(fd, status) == 0 && S_ISREG(status.st_mode)) {
    got = volume.ReadAt(fd, head.data(), head.size(), 0);
  }
  volume.Close(fd);
  if (got < 0) return false;
  return beginning.substr(0, static_cast<std::size_t>(got)) ==
         std::string_view(head).substr(0, static_cast<std::size_t>(got));
}

}  // namespace

std::vector<std::string> RemoveCommitsNeverBegun(Volume& volume, const std::string& directory) {
  static const std::map<std::string, std::string> kBeforeTheJournal = {
      {CommitJournal::kRestoreText, std::string(kRestoreTextBegins)},
      {CommitJournal::kRestoreScript, kScriptBegins + std::string(kRestoreScriptHeadingBegins)},
      {CommitJournal::kJournalNew, std::string(kJournalBegins)}};
  std::vector<std::string> removed;
  for (const std::string& folder : CommitFoldersIn(volume, directory)) {
    // Another user's folder, or a link, is never emptied.
    if (!FolderDistrust(volume, folder).empty()) continue;
    std::vector<std::string> inside;
    if (volume.ListDirectory(folder, inside) != 0) continue;
    const bool never_began = std::all_of(inside.begin(), inside.end(), [&](const std::string& n) {
      auto known = kBeforeTheJournal.find(n);
      return known != kBeforeTheJournal.end() && BeginsAs(volume, Join(folder, n), known->second);
    });
    if (!never_began) continue;
    for (const std::string& n : inside) Retrying([&] { return volume.Remove(Join(folder, n)); });
    if (volume.RemoveDirectory(folder) == 0) removed.push_back(folder);
  }
  return removed;
}

std::string RestoreScript(const CommitJournal& journal, const std::string& heading) {
  std::string script =
      kScriptBegins + heading +
      "\n"
      "# It undoes the commit whether it finished or stopped part way, and\n"
      "# changes nothing the run did not change.\n"
      "set -e\n"
      "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
      // Undone once, by this script or --restore: a second
      // time would copy the old files over what came since.
      "if [ ! -e \"$here\"/JOURNAL ] && [ -e \"$here\"/JOURNAL.UNDONE ]; then\n"
      "  echo \"These files were already put back on $(date -r "
      "\"$here\"/JOURNAL.UNDONE '+%Y-%m-%d %H:%M'): nothing more to do.\"\n"
      "  exit 0\n"
      "fi\n"
      // No byte copied on one mount, so that a full disk
      // cannot stop it: a second name of KEPT renamed over
      // TARGET (the folder keeps KEPT), else KEPT moved
      // there; copied only from another mount. Run again
      // after a stop, it does no harm.
      "put_back() {  # KEPT TARGET\n"
      "  [ \"$1\" -ef \"$2\" ] && return 0\n"
      "  second=\"$(dirname \"$2\")/.korva-restore-$(basename \"$2\")\"\n"
      "  rm -f \"$second\"\n"
      "  if ln \"$1\" \"$second\" 2>/dev/null; then mv -f \"$second\" \"$2\"; return; fi\n"
      "  if [ \"$(stat -c %d \"$1\")\" = \"$(stat -c %d \"$(dirname \"$2\")\")\" ] &&\n"
      "      mv -f \"$1\" \"$2\" 2>/dev/null; then return; fi\n"
      "  cp -p \"$1\" \"$second\"\n"
      "  mv -f \"$second\" \"$2\"\n"
      "}\n";
  const std::string folder = journal.folder.ends_with('/') ? journal.folder : journal.folder + "/";
  for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
    const std::string target = ShellQuote(entry->target);
    if (!entry->kept.empty()) {
      const std::string kept = entry->kept.starts_with(folder)
                                   ? "\"$here\"/" + ShellQuote(entry->kept.substr(folder.size()))
                                   : ShellQuote(entry->kept);
      script += "if [ -e " + kept + " ]; then put_back " + kept + " " + target + "; fi\n";
    } else if (!entry->staged.empty()) {
      script += "[ -e " + ShellQuote(entry->staged) + " ] || rm -f " + target +
                "  # made by the conversion\n";
    }
    if (!entry->staged.empty()) script += "rm -f " + ShellQuote(entry->staged) + "\n";
  }
  // Undone, a commit stopped part way is no longer one for the next run to
  // finish.
  script +=
      std::string("if [ -e \"$here\"/") + CommitJournal::kJournal + " ]; then mv -f \"$here\"/" +
      CommitJournal::kJournal + " \"$here\"/" + CommitJournal::kUndone + "; fi\n" +
      // When it was undone: the file's date from now on.
      "echo \"undone $(date '+%Y-%m-%d %H:%M')\" >>\"$here\"/" + CommitJournal::kUndone + "\n";
  return script;
}

std::optional<std::vector<DoneLine>> ParseDone(std::string_view text) {
  std::optional<std::vector<std::string>> text_lines = LinesAfter(text, kDoneBegins);
  if (!text_lines) return std::nullopt;
  std::vector<DoneLine> lines;
  for (const std::string& line : *text_lines) {
    std::vector<std::string> fields = Fields(line);
    if (fields.size() != 7 || fields[0] != "after" || (fields[2] != "0" && fields[2] != "1")) {
      return std::nullopt;
    }
    DoneLine done{fields[1], {}};
    done.then.exists = fields[2] == "1";
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (!ParseNumber(fields[3], device) || !ParseNumber(fields[4], inode) ||
        !ParseNumber(fields[5], done.then.size) || !ParseNumber(fields[6], done.then.modified_ns)) {
      return std::nullopt;
    }
    if (done.then.exists) {
      done.then.device = static_cast<dev_t>(device);
      done.then.inode = static_cast<ino_t>(inode);
    } else {
      done.then.size = 0;
      done.then.modified_ns = 0;
    }
    lines.push_back(std::move(done));
  }
  return lines;
}

std::vector<std::string> ChangedSinceCommit(Volume& volume, const std::string& folder) {
  std::vector<std::string> changed;
  auto text = ReadCommitFile(volume, Join(folder, CommitJournal::kDone), kDoneBegins);
  if (!text) return changed;
  std::optional<std::vector<DoneLine>> lines = ParseDone(*text);
  if (!lines) return changed;
  for (const DoneLine& line : *lines) {
    if (Fingerprint::Now(volume, line.target) != line.then) changed.push_back(line.target);
  }
  return changed;
}

bool PutBackAlready(Volume& volume, const CommitEntry& entry) {
  struct stat target;
  const bool there = Lstat(volume, entry.target, target);
  if (entry.kept.empty()) return !entry.staged.empty() && !there;
  struct stat kept;
  if (!Lstat(volume, entry.kept, kept)) return true;
  return there && SameFile(kept, target);
}

namespace {

// The kept old file put back at its target. On one mount no byte is
// copied, so that a full disk cannot stop it: a second name made for the
// kept file beside the target and renamed over it, so that the safety
// folder keeps the file too; where no second name can be made (no free
// files left, no hard links), the kept file itself renamed there. Only a
// kept file on another mount is copied. Each way, doing it again after a
// stop does no harm: a target that is its kept file already is left, and a
// kept file that was moved is gone (and so is not put back twice).
void PutKeptBack(Volume& volume, const CommitEntry& entry, const Where& where) {
  if (!Exists(volume, entry.kept) || PutBackAlready(volume, entry)) return;
  auto [directory, name] = SplitHostPath(entry.target);
  const std::string second = Join(directory, std::string(CommitJournal::kRestorePrefix) + name);
  Retrying([&] { return volume.Remove(second); });  // left by a put-back stopped part way
  int result = Retrying([&] { return volume.Link(entry.kept, second); });
  if (result == 0) {
    result = Retrying([&] { return volume.Rename(second, entry.target); });
    if (result != 0) {
      Retrying([&] { return volume.Remove(second); });
      Fail(result, "renaming " + second + " to " + entry.target, where);
    }
    return;
  }
  if (result != -EXDEV) {
    result = Retrying([&] { return volume.Rename(entry.kept, entry.target); });
    if (result == 0) return;
    if (result != -EXDEV) Fail(result, "renaming " + entry.kept + " to " + entry.target, where);
  }
  CopyKept(volume, entry.kept, second, where);
  if (result = Retrying([&] { return volume.Rename(second, entry.target); }); result != 0) {
    Retrying([&] { return volume.Remove(second); });
    Fail(result, "renaming " + second + " to " + entry.target, where);
  }
}

}  // namespace

void PutBack(Volume& volume, const CommitJournal& journal, Where where) {
  for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
    if (!entry->kept.empty()) {
      PutKeptBack(volume, *entry, where);
    } else if (!entry->staged.empty() && !Exists(volume, entry->staged)) {
      if (int result = Retrying([&] { return volume.Remove(entry->target); });
          result != 0 && result != -ENOENT) {
        Fail(result, "removing " + entry->target, where);
      }
    }
    if (!entry->staged.empty()) Retrying([&] { return volume.Remove(entry->staged); });
  }
  // Undone: no run finishes it, and --restore says when it was put back.
  const std::string undone = Join(journal.folder, CommitJournal::kUndone);
  if (int result = Retrying(
          [&] { return volume.Rename(Join(journal.folder, CommitJournal::kJournal), undone); });
      result != 0 && result != -ENOENT) {
    Fail(result, "renaming the journal of " + journal.folder, where);
  }
  int fd = Retrying([&] { return volume.Open(undone, O_WRONLY | O_APPEND | O_NOFOLLOW); });
  if (fd < 0) Fail(fd, "noting the undoing in " + undone, where);
  const std::string line = "undone\n";
  struct stat status;
  ssize_t put = volume.StatusOf(fd, status) == 0
                    ? volume.WriteAt(fd, line.data(), line.size(), status.st_size)
                    : -EIO;
  volume.Close(fd);
  if (put != static_cast<ssize_t>(line.size())) {
    Fail(put < 0 ? static_cast<int>(put) : -ENOSPC, "noting the undoing in " + undone, where);
  }
}

}  // namespace korva
