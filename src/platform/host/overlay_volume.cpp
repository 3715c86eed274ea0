#include "platform/host/overlay_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/host/canonical_path.h"

namespace korva {

namespace {

// O_CREAT and O_TRUNC count as writing even with O_RDONLY, since they can make or empty a file.
bool Writes(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

}  // namespace

// If no canonical form can be had, scratch_ stays as it was given.
OverlayVolume::OverlayVolume(Volume& base, const std::string& scratch_directory)
    : ForwardingVolume(base), scratch_(scratch_directory) {
  // The scratch directory's own canonical form, so that paths inside it are
  // recognised however they are written.
  if (auto canonical = Canonical(scratch_directory)) scratch_ = *canonical;
}

std::optional<std::string> OverlayVolume::Canonical(const std::string& path) {
  return CanonicalHostPath(base(), path);
}

// Compared as paths, component by component: /tmp/scratch2 is not inside
// /tmp/scratch.
bool OverlayVolume::Inside(const std::string& canonical) const {
  return HostPathInside(canonical, scratch_);
}

std::optional<std::string> OverlayVolume::StandIn(const std::string& path) {
  auto canonical = Canonical(path);
  if (!canonical) return std::nullopt;
  if (Inside(*canonical)) return canonical;
  return scratch_ + *canonical;
}

// Asks the base alone and knows nothing of removals, so callers check Hidden as well where a host
// path is meant. Any failure counts as not there.
bool OverlayVolume::Exists(const std::string& path, bool follow_links) {
  struct stat st;
  return base().Status(path, st, follow_links) == 0;
}

int OverlayVolume::MakeParents(const std::string& stand_in) {
  std::vector<std::string> parts = HostPathComponents(stand_in.substr(scratch_.size()));
  std::string host_directory;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    host_directory += "/" + parts[i];
    const std::string directory = scratch_ + host_directory;
    struct stat st;
    if (base().Status(directory, st) == 0) {
      if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
      continue;
    }
    // A directory the host does not have is not made for it here: the run
    // would have found it missing.
    if (Hidden(host_directory) || base().Status(host_directory, st) != 0) return -ENOENT;
    if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
    int result = base().MakeDirectory(directory);
    // A directory that has appeared since the check above serves as well.
    if (result != 0 && result != -EEXIST) return result;
  }
  return 0;
}

int OverlayVolume::CopyUp(const std::string& canonical, const std::string& stand_in) {
  if (Exists(stand_in)) return 0;
  if (Hidden(canonical)) return -ENOENT;
  int from = base().Open(canonical, O_RDONLY);
  if (from < 0) return from;
  struct stat st;
  int result = base().StatusOf(from, st);
  int to = result == 0
               ? base().Open(stand_in, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, st.st_mode & 07777)
               : result;
  if (to < 0) {
    base().Close(from);
    return to;
  }
  std::int64_t copied = 0;
  result = CopyDescriptor(base(), from, to, copied);
  base().Close(from);
  // A failed close can mean lost data, so it fails the copy, but an earlier error is the one
  // reported.
  if (int closed = base().Close(to); result == 0) result = closed;
  if (result != 0) base().Remove(stand_in);  // half a copy stands in for nothing
  return result;
}

int OverlayVolume::Open(const std::string& path, int flags, mode_t mode) {
  auto canonical = Canonical(path);
  if (!canonical) return -ENOENT;
  if (Inside(*canonical)) return base().Open(*canonical, flags | O_NOFOLLOW, mode);
  const std::string stand_in = scratch_ + *canonical;
  if (!Writes(flags)) {
    if (Hidden(*canonical)) return -ENOENT;
    if (Exists(stand_in)) return base().Open(stand_in, flags | O_NOFOLLOW, mode);
    return base().Open(*canonical, flags, mode);
  }
  // What the run would see at this path: a removed file does not count, although the host still
  // has it. The scratch directory alone could not answer this for O_EXCL, as it lacks files not
  // yet written to.
  const bool visible = !Hidden(*canonical) && (Exists(stand_in) || Exists(*canonical));
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && visible) return -EEXIST;
  if (!Exists(stand_in)) {
    if ((flags & O_CREAT) == 0 && !visible) return -ENOENT;
    if (int result = MakeParents(stand_in); result != 0) return result;
    // Without O_TRUNC the old bytes matter, for appending or for changing a part, so a file the
    // run can see is copied first. A removed one is not, and starts empty.
    if (visible && (flags & O_TRUNC) == 0) {
      if (int result = CopyUp(*canonical, stand_in); result != 0) return result;
    }
  }
  int fd = base().Open(stand_in, flags | O_NOFOLLOW, mode);
  // The path is visible again only once the open has succeeded; after a failure it stays removed.
  if (fd >= 0) removed_.erase(*canonical);
  return fd;
}

int OverlayVolume::Status(const std::string& path, struct stat& status, bool follow_links) {
  auto canonical = Canonical(path);
  if (!canonical) return -ENOENT;
  if (Inside(*canonical)) return base().Status(*canonical, status, follow_links);
  if (Hidden(*canonical)) return -ENOENT;
  if (base().Status(scratch_ + *canonical, status, follow_links) == 0) return 0;
  // The path goes down as it was given, so that follow_links applies to the name the caller asked
  // about.
  return base().Status(path, status, follow_links);
}

int OverlayVolume::ReadLink(const std::string& path, std::string& target) {
  // Only the directory is made canonical. The last name is joined on as it stands, because the
  // link itself is what is asked about.
  auto canonical = Canonical(SplitHostPath(path).first);
  if (canonical && Hidden(*canonical + "/" + SplitHostPath(path).second)) return -ENOENT;
  return base().ReadLink(path, target);
}

int OverlayVolume::Remove(const std::string& path) {
  auto canonical = Canonical(path);
  if (!canonical) return -ENOENT;
  if (Inside(*canonical)) return base().Remove(*canonical);
  const bool stood_in = base().Remove(scratch_ + *canonical) == 0;
  const bool on_host = !Hidden(*canonical) && Exists(*canonical, /*follow_links=*/false);
  if (on_host) removed_.insert(*canonical);
  return stood_in || on_host ? 0 : -ENOENT;
}

int OverlayVolume::Rename(const std::string& from, const std::string& to) {
  auto old_name = StandIn(from);
  auto new_name = StandIn(to);
  auto canonical = Canonical(from);
  auto canonical_to = Canonical(to);
  if (!old_name || !new_name || !canonical || !canonical_to) return -ENOENT;
  if (!Inside(*canonical)) {
    if (int result = MakeParents(*old_name); result != 0) return result;
    if (int result = CopyUp(*canonical, *old_name); result != 0) return result;
  }
  if (!Inside(*canonical_to)) {
    if (int result = MakeParents(*new_name); result != 0) return result;
  }
  if (int result = base().Rename(*old_name, *new_name); result != 0) return result;
  // Only a name the host has needs hiding; a file that lived in the scratch directory alone went
  // with the move.
  if (!Inside(*canonical) && Exists(*canonical, /*follow_links=*/false)) {
    removed_.insert(*canonical);
  }
  // Comes after the insert above, so a file renamed to its own name stays visible.
  removed_.erase(*canonical_to);
  return 0;
}

int OverlayVolume::MakeDirectory(const std::string& path) {
  auto canonical = Canonical(path);
  if (!canonical) return -ENOENT;
  if (Inside(*canonical)) return base().MakeDirectory(*canonical);
  struct stat st;
  // This is the overlay's own Status, so a directory the run can see on either side counts as
  // existing.
  if (Status(path, st) == 0) return -EEXIST;
  const std::string stand_in = scratch_ + *canonical;
  if (int result = MakeParents(stand_in); result != 0) return result;
  return base().MakeDirectory(stand_in);
}

int OverlayVolume::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  auto canonical = Canonical(path);
  if (!canonical) return -ENOENT;
  if (Inside(*canonical)) return base().ListDirectory(*canonical, names);
  std::vector<std::string> on_host, stood_in;
  int host_result = Hidden(*canonical) ? -ENOENT : base().ListDirectory(*canonical, on_host);
  int scratch_result = base().ListDirectory(scratch_ + *canonical, stood_in);
  // One side is enough: a directory made in this run is missing on the host, and one not yet
  // written to is missing in the scratch directory. `names` is left alone when both fail.
  if (host_result != 0 && scratch_result != 0) return host_result;
  names.clear();
  // The root already ends in a slash; adding another would give //name, which is not the canonical
  // form Hidden is asked with.
  const std::string prefix = *canonical == "/" ? "/" : *canonical + "/";
  for (std::string& name : on_host) {
    if (!Hidden(prefix + name)) names.push_back(std::move(name));
  }
  for (std::string& name : stood_in) {
    // A changed file is found on both sides but listed once.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  return 0;
}

std::int64_t OverlayVolume::FreeSpace(const std::string&) {
  // New data lands in the scratch directory, so its space is what counts, whatever path is asked
  // about.
  return base().FreeSpace(scratch_);
}

int OverlayVolume::Access(const std::string& path, int mode) {
  auto canonical = Canonical(path);
  if (!canonical) return -ENOENT;
  if (Inside(*canonical)) return base().Access(*canonical, mode);
  if (Hidden(*canonical)) return -ENOENT;
  const std::string stand_in = scratch_ + *canonical;
  if (Exists(stand_in)) return base().Access(stand_in, mode);
  return base().Access(path, mode);
}

int OverlayVolume::MakeUniqueDirectory(std::string& pattern) {
  auto stand_in = StandIn(pattern);
  if (!stand_in) return -ENOENT;
  if (int result = MakeParents(*stand_in); result != 0) return result;
  if (int result = base().MakeUniqueDirectory(*stand_in); result != 0) return result;
  // The caller gets the real path in the scratch directory, which later calls recognise as inside
  // and use directly. On failure the pattern is unchanged.
  pattern = *stand_in;
  return 0;
}

int OverlayVolume::RemoveTree(const std::string& path) {
  auto canonical = Canonical(path);
  if (!canonical) return -ENOENT;
  if (Inside(*canonical)) return base().RemoveTree(*canonical);
  if (int result = base().RemoveTree(scratch_ + *canonical); result != 0) return result;
  if (Exists(*canonical, /*follow_links=*/false)) removed_.insert(*canonical);
  return 0;
}

}  // namespace korva
