// The reading side of the commit: where a commit folder stands, and
// whether korva may act on what it holds. A folder in the Telegard main
// directory is only a name that anyone who can write that directory may
// make; the journal in it is acted on only when the folder is korva's own
// and every entry names a file of the installation in the forms that the
// commit gives its names.
#include "platform/host/commit_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "platform/host/canonical_path.h"
#include "platform/host/commit.h"

namespace korva {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder + (folder.ends_with('/') ? "" : "/") + name;
}

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool Exists(Volume& volume, const std::string& path) {
  struct stat status;
  return volume.Status(path, status, /*follow_links=*/false) == 0;
}

bool OwnedByUsOrRoot(const struct stat& status) {
  return status.st_uid == 0 || status.st_uid == ::geteuid();
}

// Reads up to `bytes` from `offset` into `text`; false on a read error.
bool ReadInto(Volume& volume, int fd, std::int64_t offset, std::size_t bytes, std::string& text) {
  const std::size_t start = text.size();
  text.resize(start + bytes);
  std::size_t done = 0;
  while (done < bytes) {
    ssize_t got = volume.ReadAt(fd, text.data() + start + done, bytes - done,
                                offset + static_cast<std::int64_t>(done));
    if (got == -EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(start + done);
  return true;
}

// A path korva itself would write: absolute, with no empty, "." or ".."
// component and no trailing slash.
bool PlainHostPath(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  if (path.find('\0') != std::string::npos) return false;
  for (const std::string& part : HostPathComponents(path)) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return path.find("//") == std::string::npos;
}

// Whether `name` is PREFIX, a tag, "-" and `target_name`, as the commit
// names a staged or kept file beside its target.
bool HasFormOf(const std::string& name, std::string_view prefix, const std::string& target_name) {
  const std::string tail = "-" + target_name;
  return name.size() > prefix.size() + tail.size() && name.starts_with(prefix) &&
         name.ends_with(tail);
}

// Why korva may not act on `entry` of the journal in `folder`; empty: it may.
std::string EntryDistrust(const CommitEntry& entry, const std::string& folder,
                          const CommitDirectories& directories) {
  if (!PlainHostPath(entry.target)) return "it names " + entry.target + ", not a plain host path";
  const auto [directory, name] = SplitHostPath(entry.target);
  if (!directories.Holds(directory)) {
    return "it names " + entry.target + ", outside the directories this installation's run writes";
  }
  if (!entry.staged.empty()) {
    const auto [staged_directory, staged_name] = SplitHostPath(entry.staged);
    if (!PlainHostPath(entry.staged) || staged_directory != directory ||
        !HasFormOf(staged_name, kStagedPrefix, name)) {
      return "the staged name " + entry.staged + " is not korva's staged name for " + entry.target;
    }
  }
  if (!entry.kept.empty()) {
    static const std::set<std::string> kFolderOwn = {
        CommitJournal::kJournal,    CommitJournal::kDone,          CommitJournal::kUndone,
        CommitJournal::kJournalNew, CommitJournal::kRestoreScript, CommitJournal::kRestoreText};
    const auto [kept_directory, kept_name] = SplitHostPath(entry.kept);
    const bool in_folder = kept_directory == WithoutSlash(folder) && !kept_name.empty() &&
                           kept_name[0] != '.' && kFolderOwn.count(kept_name) == 0;
    const bool beside =
        kept_directory == directory && HasFormOf(kept_name, CommitJournal::kKeptPrefix, name);
    if (!PlainHostPath(entry.kept) || !(in_folder || beside)) {
      return "the kept name " + entry.kept + " lies neither in the folder nor beside " +
             entry.target + " under korva's kept name";
    }
  }
  return "";
}

std::string DateOf(const struct stat& status) {
  struct tm local {};
  const time_t when = status.st_mtim.tv_sec;
  if (::localtime_r(&when, &local) == nullptr) return "an unknown date";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Whether any file of the journal has been put in place (or its old file
// kept) yet.
bool Begun(Volume& volume, const CommitJournal& journal) {
  for (const CommitEntry& entry : journal.entries) {
    if (!entry.kept.empty() && Exists(volume, entry.kept)) return true;
    if (!entry.staged.empty() && !Exists(volume, entry.staged)) return true;
  }
  return false;
}

}  // namespace

bool CommitDirectories::Holds(const std::string& directory) const {
  if (directories.count(directory) != 0) return true;
  return std::any_of(trees.begin(), trees.end(), [&directory](const std::string& tree) {
    return HostPathInside(directory, tree);
  });
}

std::optional<std::string> ReadCommitFile(Volume& volume, const std::string& path,
                                          std::string_view first_line, std::string* why) {
  auto fail = [why](const std::string& reason) -> std::optional<std::string> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  int fd = volume.Open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd == -ENOENT) return fail("");
  if (fd == -ELOOP) return fail("is a symbolic link");
  if (fd < 0) return fail("cannot be read (" + std::string(std::strerror(-fd)) + ")");
  struct stat status;
  std::string text;
  std::string reason;
  // Its first line and its rest are read apart, and fail alike.
  // NOLINTBEGIN(bugprone-branch-clone)
  if (volume.StatusOf(fd, status) != 0 || !S_ISREG(status.st_mode)) {
    reason = "is not a regular file";
  } else if (!OwnedByUsOrRoot(status)) {
    reason = "belongs to another user (" + std::to_string(status.st_uid) + ")";
  } else if (status.st_size > CommitJournal::kMostBytes) {
    reason = "is larger than any korva writes (" + std::to_string(status.st_size) + " bytes)";
  } else if (!ReadInto(volume, fd, 0, first_line.size() + 1, text)) {
    reason = "cannot be read";
  } else if (text != std::string(first_line) + "\n") {
    reason = "does not begin as korva's does";
  } else if (!ReadInto(volume, fd, static_cast<std::int64_t>(text.size()),
                       static_cast<std::size_t>(status.st_size) - text.size(), text)) {
    reason = "cannot be read";
  }
  // NOLINTEND(bugprone-branch-clone)
  volume.Close(fd);
  if (!reason.empty()) return fail(reason);
  return text;
}

std::string FolderDistrust(Volume& volume, const std::string& path) {
  struct stat status;
  if (volume.Status(path, status, /*follow_links=*/false) != 0) return "it cannot be read";
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link, not a folder";
  if (!S_ISDIR(status.st_mode)) return "it is not a folder";
  if (!OwnedByUsOrRoot(status)) {
    return "it belongs to another user (" + std::to_string(status.st_uid) + ")";
  }
  if ((status.st_mode & S_IWOTH) != 0) return "any user may write into it";
  return "";
}

bool ParseNumber(std::string_view text, std::int64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::string SafetyFolderName(const std::string& stamp, int number) {
  std::string name = std::string(kSafetyFolderPrefix) + stamp;
  if (number > 1) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%03d", number);
    name += suffix;
  }
  return name;
}

std::vector<std::string> CommitFoldersIn(Volume& volume, const std::string& directory) {
  std::vector<std::string> names;
  std::vector<std::string> folders;
  if (volume.ListDirectory(directory, names) != 0) return folders;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!name.starts_with(kSafetyFolderPrefix) && !name.starts_with(kHiddenCommitPrefix)) continue;
    const std::string folder = Join(directory, name);
    struct stat status;
    // A link in the folder's place is listed too: StateOf says why it is
    // not trusted.
    if (volume.Status(folder, status, /*follow_links=*/false) == 0 &&
        (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))) {
      folders.push_back(folder);
    }
  }
  return folders;
}

std::optional<FileSum> SumOfFile(Volume& volume, const std::string& path) {
  int fd = volume.Open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat status;
  if (volume.StatusOf(fd, status) != 0 || !S_ISREG(status.st_mode)) {
    volume.Close(fd);
    return std::nullopt;
  }
  // Eight bytes at a time (little-endian words), in four lanes that each
  // mix in every fourth word by a multiply and a rotation, so that the
  // lanes run side by side: enough to tell a file cut short, emptied or
  // changed by chance, at the speed of reading it.
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
  std::uint64_t lanes[4] = {0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull,
                            0xA54FF53A5F1D36F1ull};
  auto mix = [](std::uint64_t lane, std::uint64_t word) {
    lane = (lane ^ word) * kMix;
    return (lane << 31) | (lane >> 33);
  };
  auto word_at = [](const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    if (count == 8) {
      std::memcpy(&word, bytes, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      return word;
    }
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
  };
  // Not zeroed first, and no larger than the file needs (most are small).
  const std::size_t size = static_cast<std::size_t>(
      std::clamp<std::int64_t>(status.st_size + 1, 4096, std::int64_t{1} << 20));
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
  const std::span<unsigned char> buffer(bytes.get(), size);
  std::int64_t offset = 0;
  for (bool end = false; !end;) {
    // The buffer filled whole (short reads go on), so that only the last
    // piece of the file is not whole blocks of 32 bytes.
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      ssize_t got = volume.ReadAt(fd, buffer.data() + filled, buffer.size() - filled,
                                  offset + static_cast<std::int64_t>(filled));
      if (got == -EINTR) continue;
      if (got < 0) {
        volume.Close(fd);
        return std::nullopt;
      }
      if (got == 0) {
        end = true;
        break;
      }
      filled += static_cast<std::size_t>(got);
    }
    std::size_t at = 0;
    for (; at + 32 <= filled; at += 32) {
      for (std::size_t lane = 0; lane < 4; ++lane) {
        lanes[lane] = mix(lanes[lane], word_at(buffer.data() + at + 8 * lane, 8));
      }
    }
    for (int lane = 0; at < filled; ++lane) {
      const std::size_t count = std::min<std::size_t>(8, filled - at);
      lanes[lane] = mix(lanes[lane], word_at(buffer.data() + at, count));
      at += count;
    }
    offset += static_cast<std::int64_t>(filled);
  }
  volume.Close(fd);
  std::uint64_t sum = static_cast<std::uint64_t>(offset);
  for (std::uint64_t lane : lanes) sum = mix(sum, lane);
  sum ^= sum >> 32;
  return FileSum{offset, sum};
}

std::vector<std::string> StagedFilesNotAsJournaled(Volume& volume, const CommitJournal& journal) {
  std::vector<std::string> wrong;
  for (const CommitEntry& entry : journal.entries) {
    if (entry.staged.empty() || entry.size < 0) continue;
    struct stat staged;
    if (volume.Status(entry.staged, staged, /*follow_links=*/false) != 0) continue;  // in place
    // Swapped: the staged name holds the old file, which its kept name has
    // too.
    struct stat kept;
    if (!entry.kept.empty() && volume.Status(entry.kept, kept, false) == 0 &&
        kept.st_dev == staged.st_dev && kept.st_ino == staged.st_ino) {
      continue;
    }
    std::optional<FileSum> sum = SumOfFile(volume, entry.staged);
    if (!sum || *sum != FileSum{entry.size, entry.checksum}) wrong.push_back(entry.target);
  }
  return wrong;
}

CommitFolderState StateOf(Volume& volume, const std::string& folder,
                          const CommitDirectories& directories) {
  CommitFolderState state;
  const std::string journal_path = Join(folder, CommitJournal::kJournal);
  const std::string done_path = Join(folder, CommitJournal::kDone);
  const std::string undone_path = Join(folder, CommitJournal::kUndone);
  // By its names alone, for a folder that is not read further.
  struct stat undone;
  const bool has_undone = volume.Status(undone_path, undone, /*follow_links=*/false) == 0;
  if (Exists(volume, journal_path)) {
    state.state = Exists(volume, done_path) ? CommitState::kDone : CommitState::kPartDone;
  } else if (has_undone) {
    state.state = CommitState::kUndone;
  }
  state.untrusted = FolderDistrust(volume, folder);
  if (!state.untrusted.empty()) return state;
  if (state.state == CommitState::kUndone) {
    if (!S_ISREG(undone.st_mode) || !OwnedByUsOrRoot(undone)) {
      state.untrusted = std::string("its ") + CommitJournal::kUndone + " is not korva's";
    } else {
      state.undone_on = DateOf(undone);
    }
    return state;
  }
  if (state.state == CommitState::kNeverBegun) return state;

  std::string why;
  std::optional<std::string> text = ReadCommitFile(volume, journal_path, kJournalBegins, &why);
  std::optional<CommitJournal> journal;
  if (text) journal = ParseJournal(*text, folder);
  if (!journal) {
    state.untrusted = "its JOURNAL " + (why.empty() ? "is not one korva wrote" : why);
    return state;
  }
  for (const CommitEntry& entry : journal->entries) {
    if (std::string reason = EntryDistrust(entry, folder, directories); !reason.empty()) {
      state.untrusted = "an entry of its JOURNAL cannot be trusted: " + reason;
      return state;
    }
  }
  if (state.state == CommitState::kDone) {
    text = ReadCommitFile(volume, done_path, kDoneBegins, &why);
    std::set<std::string> targets;
    for (const CommitEntry& entry : journal->entries) targets.insert(entry.target);
    std::optional<std::vector<DoneLine>> done;
    if (text) done = ParseDone(*text);
    if (!done) {
      state.untrusted = "its DONE " + (why.empty() ? "is not one korva wrote" : why);
      return state;
    }
    for (const DoneLine& line : *done) {
      if (targets.count(line.target) == 0) {
        state.untrusted = "its DONE names " + line.target + ", which its JOURNAL does not";
        return state;
      }
    }
  } else if (!Begun(volume, *journal)) {
    state.state = CommitState::kJournalWhole;
  }
  state.journal = std::move(journal);
  return state;
}

}  // namespace korva
