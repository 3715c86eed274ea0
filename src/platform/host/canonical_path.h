// A host path in its canonical form: absolute, with ".", ".." and symbolic
// links resolved on the part of it that exists (the rest taken as written),
// as the volume sees the host. Two paths name one file when their canonical
// forms are equal, however each was spelt or linked.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korva {

class Volume;

// The canonical form of `path`, or nothing for a path no host can name (a
// NUL byte, a loop of links).
std::optional<std::string> CanonicalHostPath(Volume& volume, const std::string& path);
// The same, but a symbolic link in the last component is not followed: the
// canonical form of the link itself.
std::optional<std::string> CanonicalLinkPath(Volume& volume, const std::string& path);
// The names between the slashes of a host path.
std::vector<std::string> HostPathComponents(const std::string& path);
// The directory part and the name of a host path; the name is empty for "/".
std::pair<std::string, std::string> SplitHostPath(const std::string& path);
// Whether `path` is `directory` or lies below it, compared component by
// component (/tmp/scratch2 is not inside /tmp/scratch); both canonical.
bool HostPathInside(const std::string& path, const std::string& directory);

}  // namespace korva
