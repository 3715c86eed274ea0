#include "platform/host/commit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/host/canonical_path.h"
#include "platform/host/commit_trust.h"
#include "platform/host/error.h"

namespace korva {

namespace {

using Where = std::source_location;

// RESTORE.SH's first line, and the start of the second, its heading.
const std::string kScriptBegins = "#!/bin/sh\n# ";

[[noreturn]] void Fail(int result, const std::string& what, const Where& where) {
  int code = DosErrorFromErrno(-result);
  RaiseRuntimeError(code, what + ": " + DosErrorText(code), where);
}

bool Exists(Volume& volume, const std::string& path) {
  struct stat status;
  return volume.Status(path, status, /*follow_links=*/false) == 0;
}

void SyncPath(Volume& volume, const std::string& path, const Where& where) {
  int fd = volume.Open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) Fail(fd, "opening " + path + " to make it durable", where);
  int result = volume.Sync(fd);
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
    fd_ = volume_.Open(path_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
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
    int result = volume_.Sync(fd_);
    if (int closed = volume_.Close(fd_); result == 0) result = closed;
    fd_ = -1;
    if (result != 0) Fail(result, "writing " + path_, where_);
  }

 private:
  static constexpr std::size_t kPiece = 16 * 1024;
  void Flush() {
    std::size_t done = 0;
    while (done < piece_.size()) {
      ssize_t put = volume_.WriteAt(fd_, piece_.data() + done, piece_.size() - done,
                                    static_cast<std::int64_t>(written_ + done));
      if (put == -EINTR) continue;
      if (put <= 0) Fail(put == 0 ? -ENOSPC : static_cast<int>(put), "writing " + path_, where_);
      done += static_cast<std::size_t>(put);
    }
    written_ += done;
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

// A second name for the old file, or (where the file system has no hard
// links) the old file moved there.
void Keep(Volume& volume, const CommitEntry& entry, const Where& where) {
  if (entry.kept.empty() || Exists(volume, entry.kept) || !Exists(volume, entry.target)) return;
  int result = volume.Link(entry.target, entry.kept);
  if (result == 0) return;
  if (result == -EPERM || result == -EXDEV || result == -EMLINK || result == -EOPNOTSUPP) {
    result = volume.Rename(entry.target, entry.kept);
    if (result == 0) return;
  }
  Fail(result, "keeping " + entry.target + " as " + entry.kept, where);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
void PutInPlace(Volume& volume, const CommitEntry& entry, const Where& where) {
  struct stat staged;
  if (volume.Status(entry.staged, staged, /*follow_links=*/false) != 0) return;  // in place
  Keep(volume, entry, where);
  bool swapped = false;
  if (!entry.kept.empty()) {
    struct stat kept;
    swapped =
        volume.Status(entry.kept, kept, /*follow_links=*/false) == 0 && SameFile(kept, staged);
    if (!swapped && Exists(volume, entry.target)) {
      int result = volume.Exchange(entry.staged, entry.target);
      if (result != 0 && result != -EINVAL && result != -ENOSYS && result != -EOPNOTSUPP) {
        Fail(result, "putting " + entry.staged + " in place of " + entry.target, where);
      }
      swapped = result == 0;
    }
  }
  if (swapped) {
    if (int result = volume.Remove(entry.staged); result != 0 && result != -ENOENT) {
      Fail(result, "removing " + entry.staged, where);
    }
  } else if (int result = volume.Rename(entry.staged, entry.target); result != 0) {
    Fail(result, "renaming " + entry.staged + " to " + entry.target, where);
  }
}

// A copy of a kept old file, with its mode and owner, streamed through a
// buffer (a message base may be larger than memory would like).
void CopyKept(Volume& volume, const std::string& kept, const std::string& copy,
              const Where& where) {
  int from = volume.Open(kept, O_RDONLY | O_NONBLOCK);
  if (from < 0) Fail(from, "reading " + kept, where);
  struct stat status;
  int result = volume.StatusOf(from, status);
  int to =
      result == 0 ? volume.Open(copy, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600) : result;
  if (to < 0) {
    volume.Close(from);
    Fail(to, "creating " + copy, where);
  }
  std::int64_t bytes = 0;
  result = CopyDescriptor(volume, from, to, bytes);
  if (result == 0) {
    volume.ChangeMode(to, status.st_mode & 07777);
    volume.ChangeOwner(to, status.st_uid, status.st_gid);  // kept as made when not allowed
    result = volume.Sync(to);
  }
  volume.Close(from);
  if (int closed = volume.Close(to); result == 0) result = closed;
  if (result != 0) {
    volume.Remove(copy);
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

CommitJournal PlanCommit(Volume& volume, const StagingVolume& staging, const std::string& folder,
                         const std::string& tag, bool keep_old) {
  CommitJournal journal;
  journal.folder = folder;
  journal.keep_old = keep_old;
  struct stat folder_status {};
  const bool folder_there = volume.Status(folder, folder_status) == 0;
  std::set<std::string> names;
  int number = 0;
  for (const StagingVolume::Entry& staged : staging.Entries()) {
    CommitEntry entry{staged.target, staged.staged, ""};
    struct stat status;
    // Without a safety folder the old files are kept only until the commit
    // ends: a commit stopped part way is finished, never undone.
    if (volume.Status(staged.target, status, /*follow_links=*/false) == 0) {
      auto [directory, name] = SplitHostPath(staged.target);
      if (folder_there && status.st_dev == folder_status.st_dev) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%04d-", ++number);
        entry.kept = Join(folder, prefix + name);
      } else {
        entry.kept = Join(directory, std::string(CommitJournal::kKeptPrefix) + tag + "-" + name);
      }
    }
    journal.entries.push_back(std::move(entry));
  }
  return journal;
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
  if (int fd = volume.Open(journal.folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW); fd >= 0) {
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
  if (int result = volume.Rename(half, path); result != 0) {
    Fail(result, "renaming " + half + " to " + path, where);
  }
  SyncPath(volume, journal.folder, where);
}

namespace {

// Runs work(0) to work(jobs - 1), each once: on up to threads.most of the
// pool's threads and the calling one, each taking the next job not yet
// taken. After a failure no job is started; once the jobs under way have
// ended, the first failure in the jobs' order is raised.
void RunJobs(CommitThreads threads, std::size_t jobs,
             const std::function<void(std::size_t)>& work) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable ended;           // under mutex
    std::size_t next = 0;                    // under mutex: the next job to take
    std::size_t helping = 0;                 // under mutex: pool threads at work here
    std::vector<std::exception_ptr> errors;  // under mutex
  } shared;
  shared.errors.resize(jobs);
  auto take_jobs = [&shared, &work, jobs] {
    for (;;) {
      std::size_t n;
      {
        std::lock_guard hold(shared.mutex);
        if (shared.next >= jobs) return;
        n = shared.next++;
      }
      try {
        work(n);
      } catch (...) {
        std::lock_guard hold(shared.mutex);
        shared.errors[n] = std::current_exception();
        shared.next = jobs;  // no job is started after a failure
      }
    }
  };
  const std::size_t helpers =
      threads.pool == nullptr ? 0 : std::min(threads.most, jobs) - std::min<std::size_t>(1, jobs);
  for (std::size_t h = 0; h < helpers; ++h) {
    {
      std::lock_guard hold(shared.mutex);
      ++shared.helping;
    }
    const bool posted = threads.pool->Post([&shared, &take_jobs] {
      take_jobs();
      std::lock_guard hold(shared.mutex);
      --shared.helping;
      shared.ended.notify_all();
    });
    if (!posted) {
      std::lock_guard hold(shared.mutex);
      --shared.helping;
      break;
    }
  }
  take_jobs();
  std::unique_lock hold(shared.mutex);
  shared.ended.wait(hold, [&shared] { return shared.helping == 0; });
  for (const std::exception_ptr& error : shared.errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace

void CarryOut(Volume& volume, const CommitJournal& journal, CommitThreads threads, Where where) {
  // The entries by directory, each directory's in the journal's order.
  std::vector<std::vector<const CommitEntry*>> directories;
  {
    std::map<std::string, std::size_t> numbers;
    for (const CommitEntry& entry : journal.entries) {
      auto [at, made] = numbers.emplace(SplitHostPath(entry.target).first, directories.size());
      if (made) directories.emplace_back();
      directories[at->second].push_back(&entry);
    }
  }
  RunJobs(threads, directories.size(), [&](std::size_t n) {
    for (const CommitEntry* entry : directories[n]) {
      if (!entry->staged.empty()) {
        PutInPlace(volume, *entry, where);
      } else if (Exists(volume, entry->target)) {
        Keep(volume, *entry, where);
        if (int result = volume.Remove(entry->target); result != 0 && result != -ENOENT) {
          Fail(result, "removing " + entry->target, where);
        }
      }
    }
  });
  if (!journal.keep_old) {
    // Everything is in place: the old files, and the journal, which only the
    // next run would have needed to finish the commit, go with their folder.
    // Letting an old file go frees its blocks, the longest part of it: the
    // files go at once.
    std::vector<const CommitEntry*> kept;
    for (const CommitEntry& entry : journal.entries) {
      if (!entry.kept.empty()) kept.push_back(&entry);
    }
    RunJobs(threads, kept.size(), [&](std::size_t n) { volume.Remove(kept[n]->kept); });
    volume.Remove(Join(journal.folder, CommitJournal::kJournal));
    volume.RemoveDirectory(journal.folder);
    return;
  }
  {
    PieceWriter done(volume, Join(journal.folder, CommitJournal::kDone), where);
    done.Add("korva commit finished\n");
    for (const CommitEntry& entry : journal.entries) {
      done.Add(FingerprintLine(entry.target, Fingerprint::Now(volume, entry.target)));
    }
    done.Finish();
  }
  SyncPath(volume, journal.folder, where);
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
  int fd = volume.Open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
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
    for (const std::string& n : inside) volume.Remove(Join(folder, n));
    if (volume.RemoveDirectory(folder) == 0) removed.push_back(folder);
  }
  return removed;
}

std::string RestoreScript(const CommitJournal& journal, const std::string& heading) {
  std::string script = kScriptBegins + heading +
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
                       "put_back() {  # KEPT TARGET: a copy of KEPT renamed over TARGET\n"
                       "  cp -p \"$1\" \"$(dirname \"$2\")/.korva-restore-$(basename \"$2\")\"\n"
                       "  mv -f \"$(dirname \"$2\")/.korva-restore-$(basename \"$2\")\" \"$2\"\n"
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

void PutBack(Volume& volume, const CommitJournal& journal, Where where) {
  for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
    if (!entry->kept.empty()) {
      if (Exists(volume, entry->kept)) {
        auto [directory, name] = SplitHostPath(entry->target);
        const std::string copy = Join(directory, std::string(CommitJournal::kRestorePrefix) + name);
        CopyKept(volume, entry->kept, copy, where);
        if (int result = volume.Rename(copy, entry->target); result != 0) {
          volume.Remove(copy);
          Fail(result, "renaming " + copy + " to " + entry->target, where);
        }
      }
    } else if (!entry->staged.empty() && !Exists(volume, entry->staged)) {
      if (int result = volume.Remove(entry->target); result != 0 && result != -ENOENT) {
        Fail(result, "removing " + entry->target, where);
      }
    }
    if (!entry->staged.empty()) volume.Remove(entry->staged);
  }
  // Undone: no run finishes it, and --restore says when it was put back.
  const std::string undone = Join(journal.folder, CommitJournal::kUndone);
  if (int result = volume.Rename(Join(journal.folder, CommitJournal::kJournal), undone);
      result != 0 && result != -ENOENT) {
    Fail(result, "renaming the journal of " + journal.folder, where);
  }
  int fd = volume.Open(undone, O_WRONLY | O_APPEND | O_NOFOLLOW);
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
