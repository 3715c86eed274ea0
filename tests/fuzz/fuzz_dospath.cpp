// DOS paths of arbitrary text resolved on a small fixed tree (drive C:),
// split, tested for existence and searched with wildcards.
//
// Input: a DOS path; after a zero byte, a name to match the path's last
// part against as a wildcard pattern.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/host.h"
#include "platform/host/text.h"

namespace {

using korva::fuzz::Check;

// Drive C: holds directories and files whose names meet the awkward cases:
// two names differing only in case, a hidden file, a directory with an
// extension, a read-only file, a link to itself and a link to a directory.
const std::string& Drive() {
  static const std::string drive = [] {
    std::string d = korva::fuzz::MakeScratchDirectory() + "/C";
    namespace fs = std::filesystem;
    for (const char* dir : {"RG/DATA/DIR.DIR", "RG/Menus", "RG/MSGS", "TG"}) {
      fs::create_directories(d + "/" + dir);
    }
    for (const char* file :
         {"RG/DATA/USERS.DAT", "RG/DATA/users.dat", "RG/DATA/Scheme.Dat", "RG/Menus/MAIN.MNU",
          "RG/.hidden", "TG/CONFIG.TG", "RG/RO.TXT", "NOEXT"}) {
      korva::fuzz::WriteHostFile(d + "/" + file, "x");
    }
    ::chmod((d + "/RG/RO.TXT").c_str(), 0444);
    fs::create_symlink("LOOP", d + "/LOOP");
    fs::create_directory_symlink("RG", d + "/LINKED");
    return d;
  }();
  return drive;
}

// The host the paths are resolved on: drive C: mapped, D: mapped to nothing.
const korva::Host& TheHost() {
  static const korva::Host host{[] {
    korva::HostSettings settings;
    settings.MapDrive('C', Drive());
    settings.MapDrive('D', "");
    return settings;
  }()};
  return host;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  const std::string& drive = Drive();
  TheHost();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string path = input.substr(0, input.find('\0'));
  const std::string name = path.size() < input.size() ? input.substr(path.size() + 1) : "";

  const bool drive_letter =
      path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  Check(HasDriveLetter(path) == drive_letter, "a drive letter is a letter and a colon");

  auto [directory, last] = SplitDosPath(path);
  Check(directory + last == path, "the two parts of a split make the path");
  Check(std::none_of(last.begin(), last.end(), IsSeparator), "the name part holds no separator");
  Check(
      directory.empty() || IsSeparator(directory.back()) || (directory.size() == 2 && drive_letter),
      "the directory part ends with a separator or is a drive");

  auto host = ResolveDosPath(TheHost(), path);
  const bool mapped = !drive_letter || Upper(path.substr(0, 1)) == "C";
  const bool refused = RefusedDosPath(path).has_value();
  Check(host.has_value() == (mapped && !refused),
        "only an unmapped drive or a refused path fails to resolve");
  const bool control = std::any_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  Check(!refused || control || path.find("..") != std::string::npos,
        "only a control character or a \"..\" refuses a path");
  if (host) {
    Check(!host->empty(), "a resolved path is never empty");
    if (drive_letter) {
      Check(host->compare(0, drive.size(), drive) == 0, "a path on drive C: stays inside it");
    }
    if (!drive_letter && !path.empty() && IsSeparator(path[0])) {
      Check((*host)[0] == '/', "a path from the root resolves from the root");
    }
  }

  // Searches only on drive C:, which no resolved path climbs out of.
  const bool on_drive = drive_letter && host.has_value();
  const bool wildcards = last.find_first_of("*?") != std::string::npos;
  if (on_drive) {
    const auto found = FindFiles(TheHost(), path);
    for (std::size_t k = 0; k < found.size(); ++k) {
      Check(MatchesDosWildcard(last, found[k]), "every name found matches the pattern");
      Check(!found[k].empty() && found[k][0] != '.', "hidden files are never found");
      Check(found[k].find('/') == std::string::npos, "names are found without a directory");
      if (k > 0) Check(Upper(found[k - 1]) <= Upper(found[k]), "names come in name order");
    }
    const bool exists = FileExists(TheHost(), path);
    if (wildcards) {
      Check(exists == !found.empty(), "a wildcard exists when the search finds a file");
    } else if (exists) {
      struct stat st;
      Check(host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode),
            "an existing name resolves to an ordinary file");
    }
  }

  // Wildcard matching on its own.
  const std::string& pattern = last;
  if (name.find_first_of("*?") == std::string::npos) {
    Check(MatchesDosWildcard(name, name), "a name without wildcards matches itself");
    Check(MatchesDosWildcard("*", name) && MatchesDosWildcard("*.*", name),
          "* and *.* match every name");
  }
  Check(MatchesDosWildcard(pattern, name) == MatchesDosWildcard(Upper(pattern), name) &&
            MatchesDosWildcard(pattern, name) == MatchesDosWildcard(pattern, Upper(name)),
        "case is ignored");
  return 0;
}
