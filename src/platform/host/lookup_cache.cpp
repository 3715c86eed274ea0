/*
 * Answers repeated questions about paths from memory. Each lookup searches its map under mutex_,
 * drops the lock while it asks the base volume, then locks again to store the answer, failures
 * included. A name looked for ignoring case has a further step: a directory asked about often
 * enough is listed, and later names are found in that listing. Operations that can change the host
 * call Forget before they are passed on, whether or not they then succeed. Strings leave the maps
 * as copies, since Forget frees the entries.
 */
#include "platform/host/lookup_cache.h"

#include <fcntl.h>

#include <tuple>
#include <vector>

#include "platform/host/names_by_case.h"
#include "platform/host/text.h"

namespace korva {

int LookupCacheVolume::Status(const std::string& path, struct stat& status, bool follow_links) {
  // The last byte keeps the two questions about one path apart: \1 when links are followed, \0
  // when the name itself is asked about.
  const std::string key = path + (follow_links ? '\1' : '\0');
  {
    std::lock_guard hold(mutex_);
    auto found = status_.find(std::string_view(key));
    if (found == status_.end() && follow_links) {
      // What lstat(2) said holds for stat(2) too, but of a link itself:
      // both follow the links on the way, and differ only at a last name
      // that is a link.
      const std::string unfollowed = path + '\0';
      found = status_.find(std::string_view(unfollowed));
      if (found != status_.end() && found->second.result == 0 && S_ISLNK(found->second.mode)) {
        found = status_.end();
      }
    }
    if (found != status_.end()) {
      const Seen& seen = found->second;
      // A remembered failure leaves `status` as the caller had it. After a success the fields that
      // Seen does not keep read as zero.
      if (seen.result != 0) return seen.result;
      status = {};
      status.st_mode = seen.mode;
      status.st_nlink = seen.links;
      status.st_uid = seen.owner;
      status.st_gid = seen.group;
      status.st_dev = seen.device;
      status.st_ino = seen.inode;
      status.st_size = seen.size;
      status.st_mtim = seen.modified;
      return 0;
    }
  }
  const int result = base().Status(path, status, follow_links);
  Seen seen{};
  seen.result = result;
  if (result == 0) {
    seen = {0,
            status.st_mode,
            status.st_nlink,
            status.st_uid,
            status.st_gid,
            status.st_dev,
            status.st_ino,
            status.st_size,
            status.st_mtim};
  }
  // Another thread may have stored this key while the lock was dropped; emplace then keeps the
  // entry already there. The entry is allocated from memory_, which has no lock of its own, so
  // this must stay under mutex_.
  std::lock_guard hold(mutex_);
  status_.emplace(std::string_view(key), seen);
  return result;
}

int LookupCacheVolume::Access(const std::string& path, int mode) {
  // The mode is a few low bits and fits in one byte, so asking whether a path can be read and
  // whether it can be written makes two entries.
  const std::string key = path + static_cast<char>(mode);
  {
    std::lock_guard hold(mutex_);
    if (auto found = access_.find(std::string_view(key)); found != access_.end())
      return found->second;
  }
  const int result = base().Access(path, mode);
  std::lock_guard hold(mutex_);
  access_.emplace(std::string_view(key), result);
  return result;
}

int LookupCacheVolume::ReadLink(const std::string& path, std::string& target) {
  {
    std::lock_guard hold(mutex_);
    if (auto found = links_.find(std::string_view(path)); found != links_.end()) {
      // As with a direct call below, `target` is changed only when the link could be read.
      if (found->second.first == 0) target = std::string(found->second.second);
      return found->second.first;
    }
  }
  std::string read;
  const int result = base().ReadLink(path, read);
  if (result == 0) target = read;
  std::lock_guard hold(mutex_);
  links_.emplace(std::piecewise_construct, std::forward_as_tuple(std::string_view(path)),
                 std::forward_as_tuple(result, std::string_view(read)));
  return result;
}

std::optional<std::string> LookupCacheVolume::FindIgnoringCase(const std::string& directory,
                                                               const std::string& name) {
  const std::string key = directory + '\0' + name;
  const std::string listed = directory.empty() ? "." : directory;
  // An empty name, or one with a NUL inside, neither counts towards a listing nor is looked for in
  // one.
  const bool usable = !name.empty() && name.find('\0') == std::string::npos;
  bool list = false;
  {
    std::lock_guard hold(mutex_);
    if (auto found = names_.find(std::string_view(key)); found != names_.end()) {
      // An empty entry records that the directory has no such name, so a miss is not asked again
      // either.
      if (found->second.empty()) return std::nullopt;
      return std::string(found->second);
    }
    if (auto listing = listings_.find(std::string_view(listed));
        usable && listing != listings_.end()) {
      return SmallestName(listing->second, name);
    }
    auto asked = asked_.find(std::string_view(listed));
    if (usable && asked == asked_.end()) asked = asked_.emplace(std::string_view(listed), 0).first;
    // Only names that names_ could not answer get this far, so a repeated name is not counted
    // twice. With kListAfter at 16, the first 15 names go to the base one by one and the 16th has
    // the directory listed.
    list = usable && ++asked->second >= kListAfter;
  }
  if (list) {
    // As Volume::FindIgnoringCase answers from the listing.
    std::vector<std::string> entries;
    // When the listing fails, the one name is asked of the base below; the count stays up, so the
    // next new name tries the listing again.
    if (base().ListDirectory(listed, entries) == 0) {
      std::lock_guard hold(mutex_);
      auto& listing =
          listings_
              .emplace(std::piecewise_construct, std::forward_as_tuple(std::string_view(listed)),
                       std::forward_as_tuple())
              .first->second;
      // Two threads can list the same directory at once. The multimap would keep both sets of
      // names, so the later one starts from empty.
      listing.clear();
      for (const std::string& entry : entries) {
        listing.emplace(std::string_view(UpperCase(entry)), std::string_view(entry));
      }
      return SmallestName(listing, name);
    }
  }
  std::optional<std::string> found = base().FindIgnoringCase(directory, name);
  std::lock_guard hold(mutex_);
  names_.emplace(std::string_view(key), found ? std::string_view(*found) : std::string_view());
  return found;
}

// Takes mutex_ itself, so it must not be called with the lock held. The counts in asked_ go too: a
// directory has to be asked about 16 names again before it is listed anew.
void LookupCacheVolume::Forget() {
  std::lock_guard hold(mutex_);
  status_.clear();
  access_.clear();
  links_.clear();
  names_.clear();
  asked_.clear();
  listings_.clear();
}

int LookupCacheVolume::Open(const std::string& path, int flags, mode_t mode) {
  // A plain read-only open keeps what is remembered. O_CREAT and O_TRUNC are tested apart from the
  // access mode, because either can change the host even with O_RDONLY.
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0) Forget();
  return base().Open(path, flags, mode);
}

int LookupCacheVolume::Remove(const std::string& path) {
  Forget();
  return base().Remove(path);
}

int LookupCacheVolume::Rename(const std::string& from, const std::string& to) {
  Forget();
  return base().Rename(from, to);
}

int LookupCacheVolume::MakeDirectory(const std::string& path) {
  Forget();
  return base().MakeDirectory(path);
}

int LookupCacheVolume::Link(const std::string& from, const std::string& to) {
  Forget();
  return base().Link(from, to);
}

int LookupCacheVolume::Exchange(const std::string& a, const std::string& b) {
  Forget();
  return base().Exchange(a, b);
}

int LookupCacheVolume::RemoveDirectory(const std::string& path) {
  Forget();
  return base().RemoveDirectory(path);
}

// A new entry makes remembered misses and listings stale, just as a removal does remembered finds.
int LookupCacheVolume::MakeTemporaryFile(std::string& path_template) {
  Forget();
  return base().MakeTemporaryFile(path_template);
}

int LookupCacheVolume::MakeUniqueDirectory(std::string& pattern) {
  Forget();
  return base().MakeUniqueDirectory(pattern);
}

int LookupCacheVolume::RemoveTree(const std::string& path) {
  Forget();
  return base().RemoveTree(path);
}

}  // namespace korva
