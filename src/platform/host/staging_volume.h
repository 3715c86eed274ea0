// The volume a run converts through: every file the run creates or changes
// is written under a private name beside it, never under the name another
// program opens. A write to host path P (its canonical form: symbolic links
// followed, so a link stays a link and its target is what is staged) goes to
// ".korva-new-TAG-NAME" in P's own directory, so on P's file system, where
// the commit (platform/host/commit.h) can put it in P's place. A read of P reads
// the staged file once there is one. A file the run changes in place (opened for
// writing without being emptied) is copied first; a file it creates or
// empties costs nothing more. A directory search never finds a staged name
// (no DOS name begins with a full stop), and the volume's own listings leave
// them out and show the staged files under their final names.
//
// A dry run's volume stages under a scratch directory instead (Scratch): a
// target's staged file is its own name in the directory given for its
// directory there (C/TG/DATA for C:\TG\DATA\), else under its whole
// canonical host path, so that nothing at all is written outside it.
//
// What is staged goes with Discard (or the volume's end) unless the commit
// has taken it. How each target looked when the run first saw it is kept,
// so that a change another program makes meanwhile is found before the
// commit (Changed).
#pragma once

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host/volume.h"

namespace korva {

// How a file looks on the host: enough to tell that another program has
// replaced or changed it.
struct Fingerprint {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;

  static Fingerprint Of(const struct stat& status);
  // The file at `path` as it is now (links followed); not there: exists false.
  static Fingerprint Now(Volume& volume, const std::string& path);
  bool operator==(const Fingerprint&) const = default;
};

// A tag that no other run has and no one can guess: the date and time,
// this process, and 64 bits from the system's random source (16 hex
// digits), as "19950509-061320-4242-0123456789abcdef".
std::string NewStagingTag(const std::string& stamp);

// What a name of the staged form tells: ".korva-new-" and a tag as
// NewStagingTag makes it (or, from earlier versions, one without the random
// part), a "-" and the target's name. Any other name is no staged file, even
// one that begins ".korva-new-" (a sysop's own).
struct StagedName {
  std::string tag;
  long pid = 0;        // the process of the run that staged it
  std::string target;  // the name of the file it stands for
};
std::optional<StagedName> ParseStagedName(std::string_view name);
// Whether a process of that id is running now (one of another user's too).
bool ProcessAlive(long pid);

class StagingVolume final : public ForwardingVolume {
 public:
  // The names of staged files begin with this, followed by the run's tag.
  static constexpr std::string_view kStagedPrefix = ".korva-new-";

  // Where a dry run's staged files go: under `directory` (it exists), the
  // files of each host directory of `places` in the directory given beside
  // it, relative to `directory`, made when the first one is staged.
  struct Scratch {
    std::string directory;
    std::vector<std::pair<std::string, std::string>> places;
  };

  // `tag` tells this run's staged files from any other's (a killed run's).
  // `directories` are those the run is known to write into: resolved here,
  // they are looked up by every thread without a lock. With `scratch`, the
  // staged files go there instead of beside their targets.
  StagingVolume(Volume& base, std::string tag, const std::vector<std::string>& directories = {},
                const std::optional<Scratch>& scratch = {});
  StagingVolume(const StagingVolume&) = delete;
  StagingVolume& operator=(const StagingVolume&) = delete;
  ~StagingVolume() override;

  struct Entry {
    std::string target;  // canonical host path of the file the run writes
    std::string staged;  // its private file beside it; empty when the run removed it
    Fingerprint before;  // the target when the run first saw it
  };
  // Every target the run has written or removed, in the order first touched.
  std::vector<Entry> Entries() const;
  // How many there are, without making them.
  std::size_t EntryCount() const;
  // Notes how the file at `path` looks now, before the run writes it, so
  // that a change from now on is found. Later calls for it change nothing.
  void Remember(const std::string& path);
  // Lets go of what Remember noted of the targets the run has neither
  // written nor removed, once nothing more is written through the volume
  // (the commit): a file written after it is seen as it is then.
  void ForgetUnwritten();
  // The targets that another program has changed since the run first saw
  // them (created, removed, replaced, written).
  std::vector<std::string> Changed();
  // Removes every staged file; the volume then holds nothing.
  void Discard();
  // The commit has put every staged file in place: nothing is left to discard.
  void Committed();

  // What the copies of files changed in place cost.
  struct Copies {
    int files = 0;
    std::int64_t bytes = 0;
    double seconds = 0;
  };
  Copies copies() const;

  // Its own state is guarded: as shareable as the volume beneath.
  bool SharedByThreads() const override { return shared_; }
  // A target the run has staged: its staged file is the run's alone.
  bool WritesStayPrivate(const std::string& path) override;
  int Open(const std::string& path, int flags, mode_t mode = 0666) override;
  int Status(const std::string& path, struct stat& status, bool follow_links = true) override;
  int Remove(const std::string& path) override;
  // The stages neither rename files nor make directories: refused (EPERM),
  // so that nothing reaches the installation around the staging.
  int Rename(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int Exchange(const std::string&, const std::string&) override { return -EPERM; }
  int RemoveDirectory(const std::string& path) override;
  int MakeTemporaryFile(std::string&) override { return -EPERM; }
  int CopyPermissions(int, mode_t, uid_t, gid_t) override { return -EPERM; }
  // Nor do they make or remove trees: refused, so that a dry run's staging
  // keeps everything it writes under its scratch directory.
  int MakeUniqueDirectory(std::string&) override { return -EPERM; }
  int RemoveTree(const std::string&) override { return -EPERM; }
  int ListDirectory(const std::string& path, std::vector<std::string>& names) override;
  std::optional<std::string> FindIgnoringCase(const std::string& directory,
                                              const std::string& name) override;

 private:
  struct Target {
    // kRemembered: only noted (Remember), not yet written or removed;
    // kStaged: its staged file is StagedName(target); kRemoved: the run
    // removed it.
    enum class State : std::uint8_t { kRemembered, kStaged, kRemoved } state = State::kRemembered;
    std::uint32_t order = 0;  // when first written or removed
    Fingerprint before;
  };
  // Names ordered as a DOS name matches them, case ignored, then exactly:
  // the twins of another case lie side by side, and a CaseOnly key finds
  // them all.
  struct CaseOnly {
    std::string_view name;
  };
  struct ByCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, CaseOnly b) const;
    bool operator()(CaseOnly a, std::string_view b) const;
  };
  // The targets of one directory, by their names in it (a DOS name is short
  // enough to be kept inside its string, with no memory of its own).
  struct Directory {
    // mutex guards targets: threads staging files in other directories never
    // wait for it. Held over no call to the host while the stages run but
    // the rare listing of FindIgnoringCase (a removed name's twin of another
    // case).
    mutable std::mutex mutex;
    std::map<std::string, Target, ByCase> targets;
  };
  // Where a path lies: the canonical form of its directory (from
  // canonical_directories_, resolved once a run: the run makes no directory
  // and no link) joined with its name. Nothing for a path without a
  // directory part or with "." or ".." for its name.
  std::optional<std::string> Joined(const std::string& path);
  // The canonical form of a directory, resolved once a run.
  std::optional<std::string> CanonicalDirectory(const std::string& directory);
  // The canonical form of a path: Joined, with a link in its last component
  // followed. `seen` gets what lstat(2) said of the joined path when that
  // is the canonical form (it is no link): its result, and its status.
  struct Seen {
    int result = 1;  // 1: not looked at
    struct stat status {};
  };
  std::optional<std::string> Canonical(const std::string& path, Seen* seen = nullptr);
  // The staged file of a target, beside it (or in the scratch directory).
  std::string StagedName(const std::string& target) const;
  // A dry run's: where the staged files of a target's directory go; empty
  // when that would be the place of another directory.
  std::string ScratchDirectoryOf(const std::string& directory) const;
  // Makes the directories of a dry run's staged file, below the scratch
  // directory, once its target's directory is found on the host.
  int MakeScratchDirectories(const std::string& target, const std::string& staged);
  // The staged file of a target, if the run has one: "" when the run removed
  // it, nothing when the run has not written it.
  std::optional<std::string> StagedFileOf(const std::string& target) const;
  // Stages a target on its first open for writing.
  int StageNew(const std::string& target, Seen seen, int flags, mode_t mode);
  // Copies the target into its staged file, keeping its mode and owner.
  int CopyIn(const std::string& target, const std::string& staged);
  // Gives a new staged file the mode and owner of the file it replaces
  // (`target`, its status), where they differ.
  void TakeOwnership(int fd, const struct stat& target);
  // Gives a staged file that replaces nothing the owner and group of the
  // directory it goes into, where the run may give files away (as root):
  // a run as root in the BBS user's tree makes the BBS user's files.
  void TakeDirectorysOwner(int fd, const std::string& target);
  // The targets of a canonical directory: nothing when the run has none
  // there; made when there are none (DirectoryFor). A Directory stays until
  // Discard or Committed.
  Directory* FindDirectory(std::string_view directory) const;
  Directory& DirectoryFor(std::string_view directory);
  // The entry of a target (`name` in `directory`) as the run first writes
  // or removes it, made when there is none (`seen` its fingerprint unless
  // Remember took one); under the directory's mutex.
  Target& Add(Directory& directory, std::string_view name, const Fingerprint& seen);
  // The lock held while a target is first staged, so that two threads never
  // stage one file twice: one of kStagingLocks, by the target's name.
  std::mutex& StagingLockOf(const std::string& target);

  const std::string tag_;
  const bool shared_;
  // A dry run's scratch directory, canonical (empty: the files are staged
  // beside their targets), and the place there of each canonical directory
  // given to the constructor; never changed after it, so read without a lock.
  std::string scratch_;
  std::unordered_map<std::string, std::string> scratch_places_;
  std::set<std::string> placed_;  // the values of scratch_places_
  // The canonical forms of the directories given at the start: never
  // changed after the constructor, so read without a lock.
  std::unordered_map<std::string, std::string> known_directories_;
  // staging_locks_[k] is held while a target whose name hashes to k is
  // staged (its copy or its new file made): the other threads go on opening
  // other files meanwhile. Taken before a Directory's mutex, never while
  // holding one.
  static constexpr std::size_t kStagingLocks = 64;
  std::array<std::mutex, kStagingLocks> staging_locks_;
  // directories_mutex_ guards directories_ (which directories there are;
  // each Directory's own mutex guards its targets): shared to find one,
  // exclusive to add one. The plan's directories and targets are made
  // (Remember) on the thread that makes the volume: the stages' threads then
  // find them made, and leave nothing of their own in their memory pools.
  // Taken before a Directory's mutex, never while holding one.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
      return std::hash<std::string_view>{}(path);
    }
  };
  mutable std::shared_mutex directories_mutex_;
  std::unordered_map<std::string, std::unique_ptr<Directory>, PathHash, std::equal_to<>>
      directories_;
  // The order the next target first written or removed takes.
  std::atomic<std::uint32_t> next_order_ = 0;
  // canonical_mutex_ guards canonical_directories_: the canonical forms of
  // directories not given at the start, as they are found.
  mutable std::mutex canonical_mutex_;
  std::unordered_map<std::string, std::string> canonical_directories_;
  // copies_mutex_ guards copies_.
  mutable std::mutex copies_mutex_;
  Copies copies_;
};

}  // namespace korva
