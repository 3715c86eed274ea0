#include "platform/host/dospath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/host/descriptor.h"
#include "platform/host/host.h"
#include "platform/host/text.h"

namespace korva {

bool HasDriveLetter(std::string_view dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(dos_path[0]));
}

std::optional<std::string> DriveMapping(const Host& host, char drive_letter) {
  return host.settings.Drive(drive_letter);
}

std::pair<std::string, std::string> SplitDosPath(std::string_view dos_path) {
  auto cut = dos_path.find_last_of("\\/");
  if (cut == std::string_view::npos && HasDriveLetter(dos_path)) cut = 1;
  if (cut == std::string_view::npos) return {"", std::string(dos_path)};
  return {std::string(dos_path.substr(0, cut + 1)), std::string(dos_path.substr(cut + 1))};
}

namespace {

bool Exists(Volume& volume, const std::string& path) {
  struct stat st;
  return volume.Status(path, st, /*follow_links=*/false) == 0;
}

// The entry of `directory` whose name equals `name` ignoring case, if any.
// Every new file is such a search in a directory that holds all the ones
// made before it; the real volume lists each directory once and keeps it
// (platform/host/dirlistings.h).
std::optional<std::string> FindIgnoringCase(Volume& volume, const std::string& directory,
                                            const std::string& name) {
  return volume.FindIgnoringCase(directory, name);
}

}  // namespace

namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The path after its drive letter, split at its separators, with "." left
// out and each ".." taking away the component before it, as DOS does. A
// rooted path (one on a drive, or starting with a separator) has nothing
// above its root: a ".." there gives nothing. A relative host path keeps its
// leading ".." for the host to resolve from the working directory.
std::optional<std::vector<std::string>> Components(std::string_view rest, bool rooted) {
  std::vector<std::string> parts;
  std::size_t climbs = 0;  // leading ".." kept in a relative path
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.emplace_back(part);
    } else if (parts.size() > climbs) {
      parts.pop_back();
    } else if (rooted) {
      return std::nullopt;
    } else {
      parts.emplace_back(part);
      ++climbs;
    }
  }
  return parts;
}

bool Rooted(std::string_view dos_path) {
  return HasDriveLetter(dos_path) ||
         (!dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/'));
}

std::string_view AfterDrive(std::string_view dos_path) {
  return HasDriveLetter(dos_path) ? dos_path.substr(2) : dos_path;
}

}  // namespace

std::optional<std::string> RefusedDosPath(std::string_view dos_path) {
  for (char c : dos_path) {
    if (IsControl(c)) return "it holds a control character";
  }
  if (!Components(AfterDrive(dos_path), Rooted(dos_path))) {
    return HasDriveLetter(dos_path) ? std::string("its \"..\" climbs above the root of drive ") +
                                          UpperChar(dos_path[0]) + ":"
                                    : std::string("its \"..\" climbs above the root");
  }
  return std::nullopt;
}

std::optional<std::string> RefusedFileName(std::string_view dos_path) {
  if (auto reason = RefusedDosPath(dos_path)) return reason;
  // A file name that begins with a dot (".NEWUP.FB", from a directory of
  // "." with the name put directly after it) is no DOS name: DOS makes no
  // such file, and the directory search never finds one.
  std::size_t cut = dos_path.find_last_of("\\/");
  if (cut == std::string_view::npos && HasDriveLetter(dos_path)) cut = 1;
  const std::string_view name = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
    return "its file name begins with a dot, which DOS does not take";
  }
  return std::nullopt;
}

std::optional<std::string> RefusedBaseName(std::string_view name) {
  if (std::any_of(name.begin(), name.end(), IsControl)) return "it holds a control character";
  if (!Components(name, /*rooted=*/true)) return "its \"..\" climbs out of its directory";
  return std::nullopt;
}

std::string ShownDosPath(std::string_view dos_path) {
  std::string shown;
  for (char c : dos_path) {
    if (IsControl(c)) {
      shown += '^';
      shown += c == 0x7F ? '?' : static_cast<char>(c + '@');
    } else {
      shown += c;
    }
  }
  return shown;
}

std::optional<RefusedPath> FirstRefusedDosPath(std::initializer_list<std::string_view> dos_paths) {
  for (std::string_view path : dos_paths) {
    if (auto reason = RefusedFileName(path)) return RefusedPath{ShownDosPath(path), *reason};
  }
  return std::nullopt;
}

std::optional<std::string> ResolveDosPath(const Host& host, std::string_view dos_path) {
  if (RefusedDosPath(dos_path)) return std::nullopt;
  Volume& volume = host.volume();
  std::string base;
  if (HasDriveLetter(dos_path)) {
    auto mapped = DriveMapping(host, dos_path[0]);
    if (!mapped) return std::nullopt;
    base = *mapped;
    if (base.empty() || base.back() != '/') base += '/';
  } else if (Rooted(dos_path)) {
    base = "/";
  }
  const std::string_view rest = AfterDrive(dos_path);
  const std::vector<std::string> parts = *Components(rest, Rooted(dos_path));

  bool trailing = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
  auto finish = [&](std::string path) {
    if (!parts.empty() && !trailing) path.pop_back();
    if (path.empty()) path.push_back('.');  // (not = ".": a false -Wrestrict in g++ 12 -O3)
    return path;
  };

  // Most paths name what exists as written, or a new file in a directory
  // that does: one look at the whole path (or at its directory) then stands
  // for a look at each of its components, as each exists as written when the
  // whole does.
  std::string path = base;
  for (const std::string& component : parts) {
    path += component;
    path += '/';
  }
  if (!parts.empty()) {
    const std::string whole = path.substr(0, path.size() - 1);
    if (Exists(volume, whole)) return finish(path);
  }
  std::size_t known = 0;  // the leading components that exist as written
  if (parts.size() >= 2) {
    const std::string directory = path.substr(0, path.size() - parts.back().size() - 2);
    if (Exists(volume, directory)) known = parts.size() - 1;
  }

  path = base;
  bool searching = true;  // once a component is missing, the rest cannot exist
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& component = parts[i];
    if (i < known) {
      path += component;
      path += '/';
      continue;
    }
    std::string name = component;
    if (searching && component != "..") {
      // Past a directory known as written, the whole path was just seen missing.
      const bool missing = known > 0 && i + 1 == parts.size();
      if (missing || !Exists(volume, path + component)) {
        auto match = FindIgnoringCase(volume, path, component);
        if (match) {
          name = *match;
        } else {
          searching = false;
        }
      }
    }
    path += name;
    path += '/';
  }
  return finish(path);
}

std::string SameFileKey(const Host& host, std::string_view dos_path) {
  auto host_path = ResolveDosPath(host, dos_path);
  if (!host_path) return UpperCase(dos_path);
  const std::string directory = HostDirectoryOf(*host_path);
  const std::string name =
      UpperCase(directory == "." ? *host_path : host_path->substr(directory.size()));
  struct stat st;
  if (host.volume().Status(directory, st) != 0) return UpperCase(*host_path);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + name;
}

}  // namespace korva
