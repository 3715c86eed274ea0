/*
 * Answers DOS find-first questions from the host's directories. A search splits its spec into
 * directory and last part, resolves the directory to a host path, lists it, filters the entries
 * through a predicate and sorts what is left; the file search and the directory-prefix search
 * differ only in that predicate. A name without wildcards skips the listing and is resolved and
 * checked directly. A refused path, an unmapped drive or a directory that cannot be listed gives
 * an empty result.
 */
#include "platform/host/dirsearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/dospath.h"
#include "platform/host/host.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// DOS matching of one part (name or extension): "*" matches the rest, "?"
// any one character or nothing at the end.
bool MatchPart(std::string_view pattern, std::string_view text) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    // Whatever follows the star in this part is ignored: "*X" matches "AB" too.
    if (p == '*') return true;
    if (p == '?') {
      if (i >= text.size()) continue;
      continue;
    }
    if (i >= text.size() || UpperChar(p) != UpperChar(text[i])) return false;
  }
  return i >= text.size();
}

bool IsOrdinaryFile(Volume& volume, const std::string& host_path) {
  struct stat st;
  return volume.Status(host_path, st) == 0 && S_ISREG(st.st_mode);
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

// By name, case ignored (names differing only in case in their own order).
void SortByName(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string ua = UpperCase(a), ub = UpperCase(b);
    // The second comparison fixes the order of names equal but for case, so "MENU" comes before
    // "Menu" whatever order the host lists them in.
    return ua != ub ? ua < ub : a < b;
  });
}

// The names (as stored, by name) in the DOS directory `dir` (empty: the
// current one) that are not hidden and that `wanted` takes, given the
// volume, the entry's host path and its name; none when it cannot be listed.
template <typename Wanted>
std::vector<std::string> SearchDirectory(const Host& host, const std::string& dir,
                                         const Wanted& wanted) {
  std::vector<std::string> names;
  auto host_dir = dir.empty() ? std::optional<std::string>("./") : ResolveDosPath(host, dir);
  if (!host_dir) return names;
  std::string prefix = *host_dir;
  if (prefix.back() != '/') prefix += '/';
  Volume& volume = host.volume();
  std::vector<std::string> entries;
  if (volume.ListDirectory(prefix, entries) != 0) return names;
  for (std::string& name : entries) {
    if (name.empty() || name[0] == '.') continue;
    // The predicate must see the name before the move below empties it.
    if (!wanted(volume, prefix + name, name)) continue;
    names.push_back(std::move(name));
  }
  SortByName(names);
  return names;
}

}  // namespace

bool MatchesDosWildcard(std::string_view pattern, std::string_view name) {
  auto pattern_dot = pattern.rfind('.');
  // Without a dot the pattern is held against the whole name, so "*" also takes "A.B", while "*."
  // takes only names whose extension is empty.
  if (pattern_dot == std::string_view::npos) return MatchPart(pattern, name);
  auto name_dot = name.rfind('.');
  std::string_view base = name_dot == std::string_view::npos ? name : name.substr(0, name_dot);
  std::string_view ext = name_dot == std::string_view::npos ? "" : name.substr(name_dot + 1);
  return MatchPart(pattern.substr(0, pattern_dot), base) &&
         MatchPart(pattern.substr(pattern_dot + 1), ext);
}

std::vector<std::string> FindFiles(const Host& host, std::string_view dos_spec) {
  auto [dir, pattern] = SplitDosPath(dos_spec);
  if (pattern.empty()) return {};
  return SearchDirectory(host, dir, [&](Volume& volume, const std::string& path, const auto& name) {
    // The name is compared first, so only matching entries cost a status call.
    return MatchesDosWildcard(pattern, name) && IsOrdinaryFile(volume, path);
  });
}

bool FileExists(const Host& host, std::string_view dos_name) {
  auto [dir, name] = SplitDosPath(dos_name);
  if (name.empty()) return false;
  if (HasWildcards(name)) return !FindFiles(host, dos_name).empty();
  // Keeps the direct check in step with the listing, which skips dot names.
  if (name[0] == '.') return false;
  auto host_path = ResolveDosPath(host, dos_name);
  return host_path && IsOrdinaryFile(host.volume(), *host_path);
}

std::string ProgramDirectory() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  // readlink writes no terminating NUL, so the length must come from its result.
  std::string path(buffer, static_cast<std::size_t>(n));
  return path.substr(0, path.find_last_of('/') + 1);
}

std::vector<std::string> DirectoriesStartingWith(const Host& host, std::string_view dos_path) {
  auto [dir, start] = SplitDosPath(dos_path);
  const std::string wanted = UpperCase(start);
  return SearchDirectory(host, dir, [&](Volume& volume, const std::string& path, const auto& name) {
    struct stat st;
    // An empty last part is a prefix of every name, so "C:\RG\" gives all the directories there
    // that are not hidden.
    return UpperCase(name).rfind(wanted, 0) == 0 && volume.Status(path, st) == 0 &&
           S_ISDIR(st.st_mode);
  });
}

}  // namespace korva
