/*
 * Turns host paths into one absolute spelling, so that they can be compared as text.
 * CanonicalHostPath resolves dots and symbolic links component by component through the volume,
 * CanonicalLinkPath leaves the last name unfollowed, and HostPathInside compares the results.
 */
#include "platform/host/canonical_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/host/volume.h"

namespace korva {

namespace {

constexpr int kMostLinks = 40;  // as Linux follows them

std::string Join(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path.empty() ? "/" : path;
}

}  // namespace

// Empty components vanish, so "//srv//bbs/" gives srv and bbs; "." and ".." are kept for the
// caller.
std::vector<std::string> HostPathComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::pair<std::string, std::string> SplitHostPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::optional<std::string> CanonicalHostPath(Volume& volume, const std::string& path) {
  // Host calls end a path at a zero byte, so such a path would name something else than its text.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  std::string absolute = path;
  if (path[0] != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return std::nullopt;
    absolute = std::string(here) + "/" + path;
  }
  std::vector<std::string> pending = HostPathComponents(absolute);
  // Reversed so that the next component is at the back, where it is cheap to take off and to put
  // link targets.
  std::reverse(pending.begin(), pending.end());
  std::vector<std::string> resolved;
  std::size_t existing = 0;  // the leading components of `resolved` known to exist
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      // Links before this point are already replaced, so ".." leaves the link's target and not the
      // link's name. At the root it does nothing.
      if (!resolved.empty()) resolved.pop_back();
      existing = std::min(existing, resolved.size());
      continue;
    }
    resolved.push_back(std::move(part));
    // For /srv/new/x with new missing, existing stays 1; at x there are 3 components, not 2, so
    // the host is not asked.
    if (existing + 1 != resolved.size()) continue;  // below a missing name: taken as written
    const std::string here = Join(resolved, resolved.size());
    struct stat st;
    if (volume.Status(here, st, /*follow_links=*/false) != 0) continue;
    if (!S_ISLNK(st.st_mode)) {
      existing = resolved.size();
      continue;
    }
    std::string target;
    // The limit ends link loops: the 41st link gives no path.
    if (++links > kMostLinks || volume.ReadLink(here, target) != 0) return std::nullopt;
    // The target takes the place of the link's name, relative to the link's directory; an absolute
    // one starts over from the root.
    resolved.pop_back();
    if (!target.empty() && target[0] == '/') {
      resolved.clear();
      existing = 0;
    }
    std::vector<std::string> more = HostPathComponents(target);
    // For a link to b/c with d still to come, pending becomes d, c, b and is taken as b, c, d.
    pending.insert(pending.end(), more.rbegin(), more.rend());
  }
  return Join(resolved, resolved.size());
}

std::optional<std::string> CanonicalLinkPath(Volume& volume, const std::string& path) {
  auto [directory, name] = SplitHostPath(path);
  if (name.empty() || name == "." || name == "..") return CanonicalHostPath(volume, path);
  auto canonical = CanonicalHostPath(volume, directory);
  if (!canonical) return std::nullopt;
  // The root is left out here, since it would give "//name".
  return (*canonical == "/" ? "" : *canonical) + "/" + name;
}

bool HostPathInside(const std::string& path, const std::string& directory) {
  if (directory == "/") return !path.empty() && path[0] == '/';
  // The slash test keeps /srv/bbs2 out of /srv/bbs. Only text is compared, so both paths should be
  // canonical already.
  return path == directory || (path.size() > directory.size() && path[directory.size()] == '/' &&
                               path.compare(0, directory.size(), directory) == 0);
}

}  // namespace korva
