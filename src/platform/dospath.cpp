#include "platform/dospath.h"

#include <sys/stat.h>

#include <cctype>
#include <vector>

#include "platform/host.h"
#include "platform/text.h"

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
// (platform/dirlistings.h).
std::optional<std::string> FindIgnoringCase(Volume& volume, const std::string& directory,
                                            const std::string& name) {
  return volume.FindIgnoringCase(directory, name);
}

}  // namespace

std::optional<std::string> ResolveDosPath(const Host& host, std::string_view dos_path) {
  Volume& volume = host.volume();
  std::string base;
  std::string_view rest = dos_path;
  if (HasDriveLetter(dos_path)) {
    auto mapped = DriveMapping(host, dos_path[0]);
    if (!mapped) return std::nullopt;
    base = *mapped;
    rest.remove_prefix(2);
    if (base.empty() || base.back() != '/') base += '/';
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    base = "/";
  }

  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);

  std::string path = base;
  bool searching = true;  // once a component is missing, the rest cannot exist
  for (const std::string& component : parts) {
    std::string name = component;
    if (searching && component != "." && component != "..") {
      if (!Exists(volume, path + component)) {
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
  bool trailing = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
  if (!parts.empty() && !trailing) path.pop_back();
  if (path.empty()) path.push_back('.');  // (not = ".": a false -Wrestrict in g++ 12 -O3)
  return path;
}

}  // namespace korva
