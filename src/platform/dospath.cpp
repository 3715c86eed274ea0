#include "platform/dospath.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/dirlistings.h"
#include "platform/text.h"

namespace korva {

namespace {
// The rehearsal tables (see RedirectFile).
std::map<std::string, std::string>& Redirects() {
  static std::map<std::string, std::string> redirects;
  return redirects;
}
std::string& WritePrefix() {
  static std::string prefix;
  return prefix;
}
}  // namespace

void RedirectFile(const std::string& host_path, const std::string& stand_in) {
  Redirects()[UpperCase(host_path)] = stand_in;
}

void ClearRedirects() {
  Redirects().clear();
}

void RestrictWritesTo(const std::string& host_prefix) {
  WritePrefix() = host_prefix;
}

bool WriteAllowed(const std::string& host_path) {
  const std::string& prefix = WritePrefix();
  return prefix.empty() || host_path.compare(0, prefix.size(), prefix) == 0;
}

bool HasDriveLetter(std::string_view dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(dos_path[0]));
}

std::optional<std::string> DriveMapping(char drive_letter) {
  std::string name = "KORVA_DRIVE_";
  name += UpperChar(drive_letter);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void MapDrive(char drive_letter, const std::string& host_directory) {
  std::string name = "KORVA_DRIVE_";
  name += UpperChar(drive_letter);
  setenv(name.c_str(), host_directory.c_str(), 1);
}

std::pair<std::string, std::string> SplitDosPath(std::string_view dos_path) {
  auto cut = dos_path.find_last_of("\\/");
  if (cut == std::string_view::npos && HasDriveLetter(dos_path)) cut = 1;
  if (cut == std::string_view::npos) return {"", std::string(dos_path)};
  return {std::string(dos_path.substr(0, cut + 1)), std::string(dos_path.substr(cut + 1))};
}

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` whose name equals `name` ignoring case, if any.
// Every new file is such a search in a directory that holds all the ones
// made before it, so each directory is listed once and kept, following the
// host's notices of every change to it (DirectoryListings). Like the drive
// map, the host's directories are the same for the whole process.
std::optional<std::string> FindIgnoringCase(const std::string& directory, const std::string& name) {
  static DirectoryListings listings;
  return listings.FindIgnoringCase(directory, name);
}

}  // namespace

std::optional<std::string> ResolveDosPath(std::string_view dos_path) {
  std::string base;
  std::string_view rest = dos_path;
  if (HasDriveLetter(dos_path)) {
    auto mapped = DriveMapping(dos_path[0]);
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
      if (!Exists(path + component)) {
        auto match = FindIgnoringCase(path, component);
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
  if (!Redirects().empty()) {
    auto stand_in = Redirects().find(UpperCase(path));
    if (stand_in != Redirects().end()) return stand_in->second;
  }
  return path;
}

}  // namespace korva
