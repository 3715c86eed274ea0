/*
 * Redirects files opened for writing to staged files and answers later reads from them, so that
 * the targets stay as they were while the run works. Paths are brought to a canonical form; the
 * records kept under it, grouped by directory, say whether a target was only fingerprinted, staged
 * or removed. Open stages a target at its first write, Remove records a removal, and status,
 * listing and name lookup lay these records over the host's answers. Locks are taken in the order
 * staging lock, directories_mutex_, one directory's mutex. Committed forgets the records; Discard,
 * which the destructor runs, also removes the staged files.
 */
#include "platform/host/staging_volume.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "platform/host/canonical_path.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// O_CREAT and O_TRUNC count even with O_RDONLY, because they change the directory or the file
// without a single write through the descriptor.
bool Writes(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

// Looks at the prefix alone, not at the tag, so the staged files of other runs are recognised as
// well.
bool IsStagedName(std::string_view name) {
  return name.substr(0, StagingVolume::kStagedPrefix.size()) == StagingVolume::kStagedPrefix;
}

// The leading run of characters of `text` for which `is` holds, taken off it.
template <typename Is>
std::string_view TakeWhile(std::string_view& text, Is is) {
  std::size_t n = 0;
  while (n < text.size() && is(text[n])) ++n;
  std::string_view taken = text.substr(0, n);
  text.remove_prefix(n);
  return taken;
}

bool Digit(char c) {
  return c >= '0' && c <= '9';
}
bool LowerHex(char c) {
  return Digit(c) || (c >= 'a' && c <= 'f');
}

// NewStagingTag draws half as many bytes, two digits to a byte, and ParseStagedName knows the
// random field by this exact length: the two must change together.
constexpr std::size_t kRandomDigits = 16;

// The directory part and the name of a canonical host path (one with a
// slash), as SplitHostPath gives them, without copying either.
std::pair<std::string_view, std::string_view> DirectoryAndName(std::string_view path) {
  // Both results are views into `path`, which must outlive them. "/a/b" gives "/a" and "b"; "/b"
  // gives "/" and "b".
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {".", path};
  return {slash == 0 ? std::string_view("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// `a` and `b` compared as upper-cased names.
int CompareByCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = UpperChar(a[i]);
    const char y = UpperChar(b[i]);
    // Compared as unsigned bytes, so that characters above 127 sort after ASCII whether or not the
    // platform's char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A directory's entry for a name in it: "/" and the name, or the directory,
// a slash and the name.
std::string InDirectory(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  // The root adds nothing here, as the slash below is already its whole path: "/" and "x" give
  // "/x", not "//x".
  if (directory != "/") path += directory;
  path += '/';
  path += name;
  return path;
}

// How every staged file is made: new, never one already there (another
// user's planted name or link), and never through a link.
constexpr int kNewStagedFile = O_CREAT | O_EXCL | O_NOFOLLOW;

}  // namespace

// Builds STAMP-PID-RANDOM. ParseStagedName reads it back only when the stamp has the form of eight
// digits, a dash and six digits. Throws std::system_error when no random bytes can be had.
std::string NewStagingTag(const std::string& stamp) {
  unsigned char bytes[kRandomDigits / 2];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for, or be interrupted by a signal (EINTR); the
  // loop goes on from what it has until all eight bytes are filled.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No random source (a kernel before 3.17): the tag cannot be made
      // safe, and a guessable one is not made.
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string random;
  for (unsigned char b : bytes) {
    // High half first, so the byte 0xA7 becomes "a7"; lower case is what LowerHex accepts.
    random += kHex[b >> 4];
    random += kHex[b & 15];
  }
  return stamp + "-" + std::to_string(::getpid()) + "-" + random;
}

// Takes a bare file name apart from the left, each TakeWhile removing one field from `rest`. After
// the prefix, "11112222-333333-4242-0123456789abcdef-A.DAT" gives pid 4242, target "A.DAT" and
// everything before the last dash as the tag. Whatever does not fit the pattern gives nothing.
std::optional<StagedName> ParseStagedName(std::string_view name) {
  if (!IsStagedName(name)) return std::nullopt;
  std::string_view rest = name.substr(StagingVolume::kStagedPrefix.size());
  const std::string_view whole = rest;
  // DDDDDDDD-DDDDDD-PID[-RANDOM]-NAME
  if (TakeWhile(rest, Digit).size() != 8 || !rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  if (TakeWhile(rest, Digit).size() != 6 || !rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  const std::string_view pid = TakeWhile(rest, Digit);
  // At most nine digits, so that std::stol below cannot overflow even where long has 32 bits.
  if (pid.empty() || pid.size() > 9 || !rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  // The random field is optional, so it is tried on a copy. Only exactly 16 hex digits, a dash and
  // at least one more character count; otherwise `rest` is untouched and all of it is the target.
  // A target "face-1.DAT" stays whole, because "face" is four digits.
  std::string_view after_random = rest;
  if (TakeWhile(after_random, LowerHex).size() == kRandomDigits && after_random.starts_with('-') &&
      after_random.size() > 1) {
    rest = after_random.substr(1);
  }
  if (rest.empty()) return std::nullopt;
  StagedName parsed;
  // Cuts off the target and the dash before it: of the 43 characters in the example above, 43 - 5
  // - 1 = 37 are the tag.
  parsed.tag = std::string(whole.substr(0, whole.size() - rest.size() - 1));
  parsed.pid = std::stol(std::string(pid));
  parsed.target = std::string(rest);
  return parsed;
}

bool ProcessAlive(long pid) {
  // kill takes zero and negative numbers as process groups, and a number too large for pid_t would
  // be narrowed to some other process; neither may reach it.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 delivers nothing and only checks that the process exists. EPERM means that it does,
  // but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

Fingerprint Fingerprint::Of(const struct stat& status) {
  Fingerprint print;
  print.exists = true;
  print.device = status.st_dev;
  print.inode = status.st_ino;
  print.size = status.st_size;
  // The seconds are widened to 64 bits before they are multiplied, as the product does not fit in
  // 32.
  print.modified_ns = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
  return print;
}

// A status that fails for whatever reason gives the empty fingerprint, the same value that stands
// for a file that is not there.
Fingerprint Fingerprint::Now(Volume& volume, const std::string& path) {
  struct stat status;
  if (volume.Status(path, status) != 0) return {};
  return Of(status);
}

StagingVolume::StagingVolume(Volume& base, std::string tag,
                             const std::vector<std::string>& directories,
                             const std::optional<Scratch>& scratch)
    : ForwardingVolume(base), tag_(std::move(tag)), shared_(base.SharedByThreads()) {
  // known_directories_ is filled here and not changed afterwards, which is why CanonicalDirectory
  // may read it without a lock. A directory that cannot be resolved now is left out, and is tried
  // again when a path needs it.
  for (const std::string& directory : directories) {
    if (known_directories_.contains(directory)) continue;
    if (auto resolved = CanonicalHostPath(base, directory)) {
      known_directories_.emplace(directory, *resolved);
    }
  }
  if (scratch) {
    // A scratch directory that cannot be resolved leaves its path as given:
    // the first staged file then fails to be made there.
    scratch_ = CanonicalHostPath(base, scratch->directory).value_or(scratch->directory);
    if (scratch_.empty()) scratch_ = "/";  // stages nothing (ScratchDirectoryOf)
    for (const auto& [directory, place] : scratch->places) {
      auto resolved = CanonicalHostPath(base, directory);
      if (!resolved) continue;
      std::string in_scratch = scratch_;
      for (const std::string& part : HostPathComponents(place)) {
        // Dropping "." and ".." keeps each place below the scratch directory: "../a/./b" becomes
        // a/b under it.
        if (part != "." && part != "..") in_scratch += "/" + part;
      }
      // The first place given for a directory wins, also when two spellings resolve to the same
      // one. placed_ notes the paths taken, so that ScratchDirectoryOf does not give them to a
      // directory without a place of its own.
      if (scratch_places_.emplace(*resolved, in_scratch).second) placed_.insert(in_scratch);
    }
  }
}

StagingVolume::~StagingVolume() {
  Discard();
}

// Upper-cased order first, then the exact bytes: "a.dat" and "A.DAT" are two keys, yet they stand
// side by side. The CaseOnly overloads below ignore the second step, so equal_range with a
// CaseOnly finds every spelling of a name in one run.
bool StagingVolume::ByCase::operator()(std::string_view a, std::string_view b) const {
  const int by_case = CompareByCase(a, b);
  return by_case != 0 ? by_case < 0 : a < b;
}
bool StagingVolume::ByCase::operator()(std::string_view a, CaseOnly b) const {
  return CompareByCase(a, b.name) < 0;
}
bool StagingVolume::ByCase::operator()(CaseOnly a, std::string_view b) const {
  return CompareByCase(a.name, b) < 0;
}

// The pointer is used after the lock is let go. That holds because each Directory sits in its own
// allocation, which stays put as the map grows, and only Discard and Committed drop them: neither
// may run beside other calls.
StagingVolume::Directory* StagingVolume::FindDirectory(std::string_view directory) const {
  std::shared_lock hold(directories_mutex_);
  auto found = directories_.find(directory);
  return found == directories_.end() ? nullptr : found->second.get();
}

StagingVolume::Directory& StagingVolume::DirectoryFor(std::string_view directory) {
  if (Directory* found = FindDirectory(directory)) return *found;
  std::lock_guard hold(directories_mutex_);
  // Another thread may have added the directory between the lookup and this lock; try_emplace then
  // finds that entry, and both threads share one Directory.
  auto [at, made] = directories_.try_emplace(std::string(directory));
  if (made) at->second = std::make_unique<Directory>();
  return *at->second;
}

std::optional<std::string> StagingVolume::CanonicalDirectory(const std::string& directory) {
  if (auto known = known_directories_.find(directory); known != known_directories_.end()) {
    return known->second;
  }
  {
    std::lock_guard hold(canonical_mutex_);
    auto found = canonical_directories_.find(directory);
    if (found != canonical_directories_.end()) return found->second;
  }
  // The host is asked without the lock held, so two threads may resolve the same spelling at once;
  // emplace keeps the first result. A failure is not kept and is tried again next time. A spelling
  // once resolved is not looked at again, so a later change to a link in it goes unnoticed.
  auto resolved = CanonicalHostPath(base(), directory);
  if (!resolved) return std::nullopt;
  std::lock_guard hold(canonical_mutex_);
  canonical_directories_.emplace(directory, *resolved);
  return resolved;
}

namespace {

// Whether a path names an entry of a directory it spells out: not "/",
// nor one ending in "." or "..", nor a bare name.
bool NamesAnEntry(const std::string& path) {
  const std::string name = SplitHostPath(path).second;
  return !name.empty() && name != "." && name != ".." && path.find('/') != std::string::npos;
}

}  // namespace

// Resolves the directory only, mostly from the cache. The last name is taken as it stands and may
// still be a link, so the result is canonical only once the caller has ruled that out.
std::optional<std::string> StagingVolume::Joined(const std::string& path) {
  if (!NamesAnEntry(path)) return std::nullopt;
  auto [directory, name] = SplitHostPath(path);
  auto canonical_directory = CanonicalDirectory(directory);
  if (!canonical_directory) return std::nullopt;
  return (*canonical_directory == "/" ? "" : *canonical_directory) + "/" + name;
}

// `seen` is filled only when the entry was looked at and is no link. In the other cases it keeps
// the caller's initial value, whose result 1 Remember and StageNew read as "not looked at yet".
std::optional<std::string> StagingVolume::Canonical(const std::string& path, Seen* seen) {
  auto joined = Joined(path);
  if (!joined) {
    if (NamesAnEntry(path)) return std::nullopt;  // its directory cannot be resolved
    return CanonicalHostPath(base(), path);
  }
  Seen looked;
  // A failure here does not end the call: a file that is not there yet still has a canonical path,
  // and `seen` carries the error to the caller.
  looked.result = base().Status(*joined, looked.status, /*follow_links=*/false);
  if (looked.result == 0 && S_ISLNK(looked.status.st_mode)) {
    return CanonicalHostPath(base(), *joined);
  }
  if (seen != nullptr) *seen = looked;
  return joined;
}

// Gives three answers for a canonical target: nothing when the host's own file holds, an empty
// string when the run removed it, else the path of the staged file. Callers must test for the
// empty string before they open the result.
std::optional<std::string> StagingVolume::StagedFileOf(const std::string& target) const {
  const auto [directory_name, name] = DirectoryAndName(target);
  const Directory* directory = FindDirectory(directory_name);
  if (directory == nullptr) return std::nullopt;
  Target::State state;
  {
    std::lock_guard hold(directory->mutex);
    auto found = directory->targets.find(name);
    if (found == directory->targets.end()) return std::nullopt;
    state = found->second.state;
  }
  if (state == Target::State::kRemembered) return std::nullopt;
  if (state == Target::State::kRemoved) return std::string();
  return StagedName(target);
}

// A fixed set of locks serves all targets, so two unrelated targets may share one and wait for
// each other. A thread must therefore hold no more than one at a time: asking for a second could
// be asking for the same mutex again.
std::mutex& StagingVolume::StagingLockOf(const std::string& target) {
  return staging_locks_[std::hash<std::string>{}(target) % kStagingLocks];
}

std::string StagingVolume::ScratchDirectoryOf(const std::string& directory) const {
  if (scratch_ == "/") return std::string();  // never the whole host
  if (auto place = scratch_places_.find(directory); place != scratch_places_.end()) {
    return place->second;
  }
  // Without a place of its own a directory keeps its full path below the scratch directory: with
  // scratch "/s", "/bbs/msg" goes to "/s/bbs/msg" and "/" to "/s" itself. If a placed directory
  // already took that path the answer is empty, so that the files of the two do not mix.
  std::string in_scratch = scratch_ + (directory == "/" ? "" : directory);
  return placed_.contains(in_scratch) ? std::string() : in_scratch;
}

std::string StagingVolume::StagedName(const std::string& target) const {
  auto [directory, name] = SplitHostPath(target);
  if (!scratch_.empty()) {
    const std::string in_scratch = ScratchDirectoryOf(directory);
    // A directory whose place another one has is staged nowhere: the open
    // that would stage it fails (MakeScratchDirectories).
    return in_scratch.empty() ? std::string() : in_scratch + "/" + name;
  }
  // The shape that ParseStagedName takes apart, in the target's own directory. In a scratch
  // directory files keep their plain names instead.
  return (directory == "/" ? "" : directory) + "/" + std::string(kStagedPrefix) + tag_ + "-" + name;
}

std::size_t StagingVolume::EntryCount() const {
  std::shared_lock hold_directories(directories_mutex_);
  std::size_t count = 0;
  for (const auto& [path, directory] : directories_) {
    std::lock_guard hold(directory->mutex);
    for (const auto& [name, t] : directory->targets) {
      if (t.state != Target::State::kRemembered) ++count;
    }
  }
  return count;
}

std::vector<StagingVolume::Entry> StagingVolume::Entries() const {
  std::vector<std::pair<std::uint32_t, Entry>> by_order;
  {
    std::shared_lock hold_directories(directories_mutex_);
    for (const auto& [path, directory] : directories_) {
      std::lock_guard hold(directory->mutex);
      for (const auto& [name, t] : directory->targets) {
        if (t.state == Target::State::kRemembered) continue;
        // Keys hold only the name, so the target's path is put together from the directory's key.
        // A removed target gets an empty staged path, as in StagedFileOf.
        std::string target = InDirectory(path, name);
        std::string staged =
            t.state == Target::State::kRemoved ? std::string() : StagedName(target);
        by_order.push_back({t.order, {std::move(target), std::move(staged), t.before}});
      }
    }
  }
  // The maps are walked by name; sorting by the number from Add brings back the order in which the
  // run first staged or removed each target.
  std::sort(by_order.begin(), by_order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Entry> entries;
  entries.reserve(by_order.size());
  for (auto& [order, entry] : by_order) entries.push_back(std::move(entry));
  return entries;
}

void StagingVolume::Remember(const std::string& path) {
  Seen seen;
  auto canonical = Canonical(path, &seen);
  if (!canonical) return;
  // Canonical has usually asked the host already, and that status is used again. Result 1 means it
  // resolved a link without looking, so the host is asked now; an error stands for a file that is
  // not there.
  const Fingerprint now = seen.result == 1   ? Fingerprint::Now(base(), *canonical)
                          : seen.result == 0 ? Fingerprint::Of(seen.status)
                                             : Fingerprint{};
  const auto [directory_name, name] = DirectoryAndName(*canonical);
  Directory& directory = DirectoryFor(directory_name);
  std::lock_guard hold(directory.mutex);
  // A target already recorded keeps its earlier fingerprint, so a change made since then still
  // shows in Changed once the run writes the file.
  auto [at, made] = directory.targets.try_emplace(std::string(name));
  if (made) at->second.before = now;
}

// Drops the targets that were fingerprinted but neither staged nor removed. A later write to one
// of them takes its fingerprint afresh in Add.
void StagingVolume::ForgetUnwritten() {
  std::shared_lock hold_directories(directories_mutex_);
  for (const auto& [path, directory] : directories_) {
    std::lock_guard hold(directory->mutex);
    std::erase_if(directory->targets,
                  [](const auto& target) { return target.second.state == Target::State::kRemembered; });
  }
}

std::vector<std::string> StagingVolume::Changed() {
  std::vector<std::string> changed;
  for (const Entry& entry : Entries()) {
    struct stat status;
    Fingerprint now;
    // Links are not followed: a target is canonical, so a link found in its place now is itself a
    // change. A file absent both before and now gives two empty fingerprints and is not listed.
    if (base().Status(entry.target, status, /*follow_links=*/false) == 0)
      now = Fingerprint::Of(status);
    if (now != entry.before) changed.push_back(entry.target);
  }
  return changed;
}

void StagingVolume::Discard() {
  std::lock_guard hold_directories(directories_mutex_);
  for (const auto& [path, directory] : directories_) {
    std::lock_guard hold(directory->mutex);
    for (const auto& [name, t] : directory->targets) {
      // Goes to the base volume, since this class's own Remove refuses staged names. Remembered
      // and removed targets have no staged file. Scratch directories that were made stay.
      if (t.state == Target::State::kStaged) base().Remove(StagedName(InDirectory(path, name)));
    }
  }
  // With the records gone, the destructor's own Discard finds nothing left to do after an earlier
  // one.
  directories_.clear();
}

// Moves and removes nothing; it only forgets the records, so that the destructor leaves the files
// alone. Call it once the staged files have been dealt with, as Entries lists nothing afterwards.
void StagingVolume::Committed() {
  std::lock_guard hold(directories_mutex_);
  directories_.clear();
}

StagingVolume::Copies StagingVolume::copies() const {
  std::lock_guard hold(copies_mutex_);
  return copies_;
}

// The caller holds the directory's mutex and sets the state. `seen` is used only for a target with
// no record yet. One already staged or removed comes back unchanged, with its first fingerprint
// and its place in the order.
StagingVolume::Target& StagingVolume::Add(Directory& directory, std::string_view name,
                                          const Fingerprint& seen) {
  auto [found, made] = directory.targets.try_emplace(std::string(name));
  Target& t = found->second;
  if (made) {
    t.before = seen;
  } else if (t.state != Target::State::kRemembered) {
    return t;
  }
  t.order = next_order_++;  // the fingerprint Remember took holds
  return t;
}

void StagingVolume::TakeOwnership(int fd, const struct stat& target) {
  struct stat made;
  const bool known = base().StatusOf(fd, made) == 0;
  // The mask leaves out the file type, which st_mode also holds. When the new file's status is
  // unknown, both mode and owner are set without comparing. Failures are ignored: the staged file
  // then keeps what it has.
  if (!known || (made.st_mode & 07777) != (target.st_mode & 07777)) {
    base().ChangeMode(fd, target.st_mode & 07777);
  }
  // Only the owner's own user or root may give a file away: a run of
  // another user keeps its own (the file is that user's to replace).
  if (!known || made.st_uid != target.st_uid || made.st_gid != target.st_gid) {
    base().ChangeOwner(fd, target.st_uid, target.st_gid);
  }
}

// For a file with no visible target to copy from: it takes the owner and group of the target's
// directory, so a file that root makes in a user's directory belongs to that user. The directory
// is the target's, not the scratch one.
void StagingVolume::TakeDirectorysOwner(int fd, const std::string& target) {
  struct stat directory;
  struct stat made;
  if (base().Status(SplitHostPath(target).first, directory) != 0) return;
  if (base().StatusOf(fd, made) != 0) return;
  if (made.st_uid != directory.st_uid || made.st_gid != directory.st_gid) {
    base().ChangeOwner(fd, directory.st_uid, directory.st_gid);  // kept as made when not allowed
  }
}

int StagingVolume::CopyIn(const std::string& target, const std::string& staged) {
  const auto started = std::chrono::steady_clock::now();
  // O_NONBLOCK keeps the open from waiting for a writer when the target is a FIFO; the type check
  // below then turns it down.
  int from = base().Open(target, O_RDONLY | O_NONBLOCK);
  if (from < 0) return from;
  struct stat status;
  int result = base().StatusOf(from, status);
  if (result == 0 && !S_ISREG(status.st_mode)) result = S_ISDIR(status.st_mode) ? -EISDIR : -EPERM;
  // Made with mode 0600, so that other users cannot read the contents while they are copied;
  // TakeOwnership gives it the target's mode afterwards. If the type check failed, its error
  // passes through `to` and only `from` needs closing.
  int to = result == 0 ? base().Open(staged, kNewStagedFile | O_RDWR, 0600) : result;
  if (to < 0) {
    base().Close(from);
    return to;
  }
  std::int64_t offset = 0;
  result = CopyDescriptor(base(), from, to, offset);
  base().Close(from);
  if (result == 0) TakeOwnership(to, status);
  // A close may report a write that failed late, so its result counts, but it does not replace an
  // earlier error.
  if (int closed = base().Close(to); result == 0) result = closed;
  if (result != 0) {
    base().Remove(staged);  // half a copy stands in for nothing
    return result;
  }
  std::lock_guard hold(copies_mutex_);
  ++copies_.files;
  copies_.bytes += offset;
  // Only finished copies reach the totals; `offset` has moved on by the bytes copied.
  copies_.seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return 0;
}

// A read opens the staged file if there is one, else the host's, and records nothing. An open for
// writing gives a descriptor on the staged file, and the first one for a target goes through
// StageNew under the target's staging lock.
int StagingVolume::Open(const std::string& path, int flags, mode_t mode) {
  if (!Writes(flags)) {
    auto joined = Joined(path);
    if (!joined) {
      auto canonical = Canonical(path);
      if (!canonical) return base().Open(path, flags, mode);
      joined = canonical;
    }
    if (auto staged = StagedFileOf(*joined)) {
      if (staged->empty()) return -ENOENT;
      return base().Open(*staged, flags | O_NOFOLLOW, mode);
    }
    // What is no link is its own canonical form: one open tells.
    int fd = base().Open(*joined, flags | O_NOFOLLOW, mode);
    // With O_NOFOLLOW, ELOOP says that the last name is a link. A caller who set that flag gets
    // the error; for others the link is followed below.
    if (fd != -ELOOP || (flags & O_NOFOLLOW) != 0) return fd;
    auto canonical = CanonicalHostPath(base(), *joined);
    if (!canonical) return -ELOOP;
    // The file behind the link may be staged although the link is not: if A.DAT leads to
    // /data/B.DAT and the run wrote B.DAT, reading A.DAT must give the staged bytes.
    if (auto staged = StagedFileOf(*canonical)) {
      if (staged->empty()) return -ENOENT;
      return base().Open(*staged, flags | O_NOFOLLOW, mode);
    }
    return base().Open(*canonical, flags, mode);
  }
  Seen seen;
  auto canonical = Canonical(path, &seen);
  if (!canonical) return -ENOENT;
  // A staged file is reached only through its target. Opening one by name would bypass the
  // records, or write into another run's file.
  if (IsStagedName(SplitHostPath(*canonical).second)) return -EPERM;
  auto open_staged = [&](const std::string& staged) {
    // To the run the staged file is the target, so an exclusive create fails as it would on a file
    // that exists. Other flags pass through; O_TRUNC empties the staged file and leaves the target
    // alone.
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return -EEXIST;
    return base().Open(staged, flags | O_NOFOLLOW, mode);
  };
  // Once staged, a target is opened without waiting for the lock. An empty path, a target the run
  // removed, goes on to StageNew, which may create it again.
  if (auto staged = StagedFileOf(*canonical); staged && !staged->empty()) {
    return open_staged(*staged);
  }
  // Held until the record is made. Without it two threads could both try to stage the target, and
  // the second would fail on the first one's file, as staged files are made with O_EXCL.
  std::lock_guard staging(StagingLockOf(*canonical));
  // Another thread may have staged it while this one waited.
  if (auto staged = StagedFileOf(*canonical); staged && !staged->empty()) {
    return open_staged(*staged);
  }
  return StageNew(*canonical, seen, flags, mode);
}

int StagingVolume::MakeScratchDirectories(const std::string& target, const std::string& staged) {
  // ScratchDirectoryOf found no place for the target's directory.
  if (staged.empty()) return -EEXIST;
  // A directory the host does not have is not made for the dry run: the run
  // would have found it missing.
  struct stat status;
  if (int result = base().Status(SplitHostPath(target).first, status); result != 0) return result;
  if (!S_ISDIR(status.st_mode)) return -ENOTDIR;
  const std::string directory = SplitHostPath(staged).first;
  std::string made = scratch_;
  // `directory` begins with scratch_, so the rest lists the levels to make: for scratch "/s" and
  // "/s/bbs/msg", first /s/bbs, then /s/bbs/msg. A level that is already there is fine, whether
  // from an earlier file or another thread.
  for (const std::string& part : HostPathComponents(directory.substr(scratch_.size()))) {
    made += "/" + part;
    int result = base().MakeDirectory(made);
    if (result != 0 && result != -EEXIST) return result;
    // Only a directory of its own, never a link, holds a staged file.
    if (base().Status(made, status, /*follow_links=*/false) != 0 || !S_ISDIR(status.st_mode)) {
      return -ENOTDIR;
    }
  }
  return 0;
}

// Called with the target's staging lock held, after Open has ruled out an existing staged file.
// The order matters: check the flags against what the run sees, make the staged file, and record
// it last, so that a failure leaves no record.
int StagingVolume::StageNew(const std::string& target, Seen seen, int flags, mode_t mode) {
  // With a staged file ruled out, an answer here can only be the empty one, a removal.
  const bool removed = StagedFileOf(target).has_value();
  if (seen.result == 1) seen.result = base().Status(target, seen.status);
  // Whether the target exists for the run, which is not the same as on the host: after Remove, an
  // exclusive create succeeds although the host still has the file, and an open without O_CREAT
  // gives ENOENT.
  const bool visible = !removed && seen.result == 0;
  if (visible && S_ISDIR(seen.status.st_mode)) return -EISDIR;
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && visible) return -EEXIST;
  if ((flags & O_CREAT) == 0 && !visible) return -ENOENT;
  // A target is its canonical form, never a link: its status is the
  // file's own.
  const Fingerprint before = seen.result == 0 ? Fingerprint::Of(seen.status) : Fingerprint{};
  const std::string staged = StagedName(target);
  if (!scratch_.empty()) {
    if (int result = MakeScratchDirectories(target, staged); result != 0) return result;
  }
  int fd;
  // The old contents are needed only when the caller keeps them; with O_TRUNC the copy is skipped
  // and an empty file is made instead.
  if (visible && (flags & O_TRUNC) == 0) {
    if (int result = CopyIn(target, staged); result != 0) return result;
    // CopyIn has just made the file, so O_CREAT and O_EXCL must go, or the open would fail on it.
    // Should the open fail all the same, the copy is this call's own and is removed.
    fd = base().Open(staged, (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW, mode);
    if (fd < 0) base().Remove(staged);
  } else {
    // A missing directory, or one that is no directory, refuses the new
    // file as it would refuse the target itself.
    fd = base().Open(staged, (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | kNewStagedFile, mode);
    if (fd >= 0) {
      // A truncated target keeps its mode and owner, as truncating in place would. A new file, or
      // one made again after a removal, follows its directory.
      if (visible) {
        TakeOwnership(fd, seen.status);
      } else {
        TakeDirectorysOwner(fd, target);
      }
    }
  }
  if (fd < 0) return fd;  // a name already there is never the run's to remove
  const auto [directory_name, name] = DirectoryAndName(target);
  Directory& directory = DirectoryFor(directory_name);
  std::lock_guard hold(directory.mutex);
  // From here on reads go to the staged file. For a target recorded earlier, Add keeps the older
  // fingerprint and `before` is not used.
  Add(directory, name, before).state = Target::State::kStaged;
  return fd;
}

// True only once a staged file exists. A last name that is a link is not followed, so such a path
// answers false even when the file behind it is staged.
bool StagingVolume::WritesStayPrivate(const std::string& path) {
  auto joined = Joined(path);
  if (!joined) return false;
  auto staged = StagedFileOf(*joined);
  return staged && !staged->empty();
}

// Looks for a staged file first, then asks the host once without following links, which settles
// all but links. For a link that is to be followed, the records are searched again under its
// resolved path.
int StagingVolume::Status(const std::string& path, struct stat& status, bool follow_links) {
  // A path ending in a slash names a directory, and the run stages none:
  // the host's own answer holds.
  if (path.size() > 1 && path.back() == '/') return base().Status(path, status, follow_links);
  auto joined = Joined(path);
  if (!joined) {
    if (!follow_links) {
      int result = base().Status(path, status, false);
      if (result == 0 && S_ISLNK(status.st_mode)) return result;
    }
    auto canonical = Canonical(path);
    if (!canonical) return base().Status(path, status, follow_links);
    joined = canonical;
  } else if (auto staged = StagedFileOf(*joined); staged && !staged->empty()) {
    return base().Status(*staged, status, false);
  } else {
    // A link itself is never staged: it stays as it is.
    struct stat seen;
    int result = base().Status(*joined, seen, /*follow_links=*/false);
    if (result == 0 && S_ISLNK(seen.st_mode)) {
      if (!follow_links) {
        status = seen;
        return 0;
      }
      auto canonical = CanonicalHostPath(base(), *joined);
      if (!canonical) return base().Status(path, status, follow_links);
      joined = canonical;
    } else {
      if (staged) return -ENOENT;  // the run removed it
      // The caller's `status` is filled only on success.
      if (result == 0) status = seen;
      return result;
    }
  }
  auto staged = StagedFileOf(*joined);
  if (!staged) return base().Status(*joined, status, follow_links);
  if (staged->empty()) return -ENOENT;
  return base().Status(*staged, status, false);
}

// Removes the name itself, not what a link leads to, and never touches the target: a staged file
// is deleted, a host file is only marked as removed.
int StagingVolume::Remove(const std::string& path) {
  auto joined = Joined(path);
  auto canonical = joined ? joined : CanonicalLinkPath(base(), path);
  if (!canonical) return -ENOENT;
  if (IsStagedName(SplitHostPath(*canonical).second)) return -EPERM;
  // Keeps Open from staging the same target between the lookup and the change of its record. It
  // also means the record is still there for the find below.
  std::lock_guard staging(StagingLockOf(*canonical));
  if (auto staged = StagedFileOf(*canonical)) {
    if (staged->empty()) return -ENOENT;
    base().Remove(*staged);
    const auto [directory_name, name] = DirectoryAndName(*canonical);
    Directory& directory = DirectoryFor(directory_name);
    std::lock_guard hold(directory.mutex);
    auto found = directory.targets.find(name);
    // A file that was there before the run must stay on record, so that Entries reports its
    // removal. One the run itself made leaves no trace: created, then removed, is no change at
    // all.
    if (found->second.before.exists) {
      found->second.state = Target::State::kRemoved;
    } else {
      directory.targets.erase(found);
    }
    return 0;
  }
  struct stat status;
  if (int result = base().Status(*canonical, status, /*follow_links=*/false); result != 0) {
    return result;
  }
  if (S_ISDIR(status.st_mode)) return -EISDIR;
  const auto [directory_name, name] = DirectoryAndName(*canonical);
  Directory& directory = DirectoryFor(directory_name);
  std::lock_guard hold(directory.mutex);
  Add(directory, name, Fingerprint::Of(status)).state = Target::State::kRemoved;
  return 0;
}

// The records know only staged and removed files, so this call and the three below, which could
// not be held back, are refused before anything reaches the host.
int StagingVolume::Rename(const std::string&, const std::string&) {
  return -EPERM;
}

int StagingVolume::MakeDirectory(const std::string&) {
  return -EPERM;
}

int StagingVolume::Link(const std::string&, const std::string&) {
  return -EPERM;
}

int StagingVolume::RemoveDirectory(const std::string&) {
  return -EPERM;
}

int StagingVolume::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  int result = base().ListDirectory(path, names);
  if (result != 0) return result;
  // Hides the staged files of all runs, this one's included; this run's new files come back below
  // under their target names.
  std::erase_if(names, [](const std::string& name) { return IsStagedName(name); });
  auto canonical = CanonicalDirectory(path);
  if (!canonical) return 0;
  const Directory* directory = FindDirectory(*canonical);
  if (directory == nullptr) return 0;
  std::lock_guard hold(directory->mutex);
  std::set<std::string> listed(names.begin(), names.end());
  for (const auto& [name, t] : directory->targets) {
    if (t.state == Target::State::kRemembered) continue;
    if (t.state == Target::State::kRemoved) {
      std::erase(names, name);
    } else if (!listed.contains(name)) {
      // Only names the host does not list are added, since a staged copy of an existing file is
      // listed already.
      names.push_back(name);
    }
  }
  return 0;
}

// Starts from the host's match, drops it if the run removed it, then weighs it against the staged
// names. Among several spellings the lowest in byte order wins: with "users.dat" on the host and
// "USERS.DAT" staged, the answer is "USERS.DAT".
std::optional<std::string> StagingVolume::FindIgnoringCase(const std::string& directory,
                                                           const std::string& name) {
  std::optional<std::string> on_host = base().FindIgnoringCase(directory, name);
  if (on_host && IsStagedName(*on_host)) on_host.reset();
  auto canonical = CanonicalDirectory(directory.empty() ? "." : directory);
  if (!canonical) return on_host;
  const Directory* in_directory = FindDirectory(*canonical);
  if (in_directory == nullptr) return on_host;
  std::lock_guard hold(in_directory->mutex);
  const auto& targets = in_directory->targets;
  std::optional<std::string> found;
  if (on_host) {
    auto t = targets.find(*on_host);
    if (t == targets.end() || t->second.state != Target::State::kRemoved) found = on_host;
  }
  // Covers each recorded spelling of the name, by the order ByCase keeps. Only staged ones are
  // candidates; a remembered one may not exist.
  auto [first, last] = targets.equal_range(CaseOnly{name});
  for (auto at = first; at != last; ++at) {
    const std::string& candidate = at->first;
    if (at->second.state != Target::State::kStaged) continue;
    if (!found || candidate < *found) found = candidate;
  }
  // A name the run removed may hide a twin of another case on the host.
  if (on_host && !found) {
    // The base volume gave one match only, so the whole directory is read to find the others. If
    // the run removed "USERS.DAT", a "users.dat" beside it is still found, unless that is marked
    // as removed too.
    std::vector<std::string> names;
    if (base().ListDirectory(directory.empty() ? "." : directory, names) == 0) {
      const std::string wanted = UpperCase(name);
      for (const std::string& candidate : names) {
        if (IsStagedName(candidate) || UpperCase(candidate) != wanted) continue;
        auto t = targets.find(candidate);
        if (t != targets.end() && t->second.state == Target::State::kRemoved) continue;
        if (!found || candidate < *found) found = candidate;
      }
    }
  }
  return found;
}

}  // namespace korva
