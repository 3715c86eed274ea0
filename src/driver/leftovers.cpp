#include "driver/leftovers.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "driver/check.h"
#include "driver/warnings.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/text.h"

namespace korva {

namespace {

constexpr std::string_view kJam[] = {".JHR", ".JDT", ".JDX", ".JLR"};
constexpr std::string_view kSquish[] = {".SQD", ".SQI", ".SQL"};

// The extension of a name, upper-cased, with its dot; empty without one.
std::string ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : UpperCase(name.substr(dot));
}

template <typename Extensions>
bool OneOf(const Extensions& extensions, std::string_view extension) {
  for (std::string_view e : extensions) {
    if (e == extension) return true;
  }
  return false;
}

LeftOverFile Found(const Run& run, std::string dos_path) {
  LeftOverFile file{std::move(dos_path), "", 0};
  if (auto host = ResolveDosPath(run.host, file.dos_path)) {
    struct stat status;
    if (run.host.volume().Status(*host, status, false) == 0) file.bytes = status.st_size;
    file.host_path = std::move(*host);
  }
  return file;
}

// A directory's names, listed once (the hidden ones left out): FindFiles
// and FileExists of its files, answered from the listing. A name it does
// not hold is no file of the directory, so only the few names a question
// wants are looked at, and the many others cost nothing.
class Listing {
 public:
  // The directory and pattern of `dos_spec`, as FindFiles takes them.
  Listing(const Host& host, std::string_view dos_spec) : host_(host) {
    auto [directory, pattern] = SplitDosPath(dos_spec);
    directory_ = directory;
    auto host_directory =
        directory.empty() ? std::optional<std::string>("./") : ResolveDosPath(host, directory);
    if (!host_directory) return;
    prefix_ = *host_directory;
    if (prefix_.back() != '/') prefix_ += '/';
    std::vector<std::string> entries;
    listed_ = host.volume().ListDirectory(prefix_, entries) == 0;
    for (std::string& name : entries) {
      if (name.empty() || name[0] == '.' || !MatchesDosWildcard(pattern, name)) continue;
      upper_.insert(UpperCase(name));
      names_.push_back(std::move(name));
    }
  }

  // FileExists(host, dos_path). A name elsewhere, a wildcard (which
  // FileExists searches for) and a directory that could not be listed (one
  // that cannot be read may still let its files be reached) are looked up
  // on their own; a name the listing holds is looked up as FileExists does.
  bool Exists(const std::string& dos_path) const {
    auto [directory, name] = SplitDosPath(dos_path);
    const bool listed_here =
        listed_ && directory == directory_ && name.find_first_of("*?") == std::string::npos;
    if (listed_here && !upper_.contains(UpperCase(name))) return false;
    return FileExists(host_, dos_path);
  }

  // FindFiles(host, dos_spec) among the names `wanted` takes: the ordinary
  // files, by name, case ignored.
  template <typename Wanted>
  std::vector<std::string> Files(const Wanted& wanted) const {
    std::vector<std::string> files;
    for (const std::string& name : names_) {
      struct stat status;
      if (wanted(name) && host_.volume().Status(prefix_ + name, status) == 0 &&
          S_ISREG(status.st_mode)) {
        files.push_back(name);
      }
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
      const std::string ua = UpperCase(a), ub = UpperCase(b);
      return ua != ub ? ua < ub : a < b;
    });
    return files;
  }

 private:
  const Host& host_;
  std::string directory_;
  std::string prefix_;  // the directory on the host, with a trailing slash
  bool listed_ = false;
  std::vector<std::string> names_;
  std::unordered_set<std::string> upper_;
};

// True when `path` begins with `prefix`, case ignored.
bool StartsIgnoringCase(std::string_view path, std::string_view prefix) {
  return path.size() >= prefix.size() &&
         UpperCase(path.substr(0, prefix.size())) == UpperCase(prefix);
}

}  // namespace

LeftOvers FindLeftOvers(const Run& run, const RunPlan& plan) {
  LeftOvers left;
  const std::string messages = run.telegard.config().messagePath();
  // The message directory is listed once, after the stages: the staging
  // volume lists the staged files under their own names.
  const Listing listing(run.host, messages + "*.*");
  std::set<std::string> written_bases;
  for (const RunReport::Base& base : run.report.bases) {
    written_bases.insert(UpperCase(base.name));
    auto check = [&](const auto& extensions) {
      for (std::string_view extension : extensions) {
        const std::string path = messages + base.name + std::string(extension);
        if (listing.Exists(path)) left.other_format.push_back(Found(run, path));
      }
    };
    if (base.format == 'J') {
      check(kSquish);
    } else {
      check(kJam);
    }
  }
  // Bases are named by their file's name without its extension.
  auto earlier_base = [&](std::string_view name) {
    const std::string extension = ExtensionOf(name);
    if (!OneOf(kJam, extension) && !OneOf(kSquish, extension)) return false;
    return !written_bases.contains(UpperCase(name.substr(0, name.size() - extension.size())));
  };
  for (const std::string& name : listing.Files(earlier_base)) {
    left.earlier_bases.push_back(Found(run, messages + name));
  }
  const std::string menus = run.telegard.config().menuPath();
  std::set<std::string> written;
  for (const PlannedFile& file : plan.files) {
    if (file.written && StartsIgnoringCase(file.dos_path, menus)) {
      written.insert(UpperCase(file.dos_path));
    }
  }
  for (const std::string& name : FindFiles(run.host, menus + "*.MNU")) {
    if (!written.contains(UpperCase(menus + name))) {
      left.earlier_menus.push_back(Found(run, menus + name));
    }
  }
  return left;
}

std::string FilesAndBytes(const std::vector<LeftOverFile>& files) {
  long long bytes = 0;
  for (const LeftOverFile& file : files) bytes += file.bytes;
  return std::to_string(files.size()) + (files.size() == 1 ? " file, " : " files, ") +
         BytesText(bytes);
}

std::size_t BaseCount(const std::vector<LeftOverFile>& files) {
  std::set<std::string> bases;
  for (const LeftOverFile& file : files) {
    const std::string extension = ExtensionOf(file.dos_path);
    bases.insert(UpperCase(file.dos_path.substr(0, file.dos_path.size() - extension.size())));
  }
  return bases.size();
}

LeftOverLines LeftOverEnding(const LeftOvers& left, const std::vector<LeftOverFile>& removed,
                             bool kept, bool dry_run, const std::string& report_place) {
  LeftOverLines lines;
  auto list = [&](const std::string& heading, const std::vector<LeftOverFile>& files) {
    std::string text = heading + ", " + FilesAndBytes(files) + ":\n";
    for (const LeftOverFile& file : files) {
      text += "  " + file.dos_path + "  " + BytesText(file.bytes) + "\n";
    }
    lines.report += text;
    return text;
  };
  const std::string in_report =
      report_place.empty() ? " (listed above)" : " (listed in " + report_place + ")";
  auto say = [&](const std::string& counted, const std::string& heading,
                 const std::vector<LeftOverFile>& files) {
    if (files.empty()) return;
    const std::string text = list(heading, files);
    lines.screen += EndingLine(counted + in_report + ".");
    if (report_place.empty()) lines.above += text;
  };
  const std::string removes = dry_run ? "The commit would remove " : "Removed ";
  say(removes + FilesAndBytes(removed) + " left over from an earlier run in the other format" +
          (kept ? ", kept in the safety folder" : ""),
      removes + "these files left over from an earlier run in the other format", removed);
  say("Left over from an earlier run in the other format: " + FilesAndBytes(left.other_format) +
          ", not written by this run; --remove-leftovers removes them",
      "Left over from an earlier run in the other format (not written by this one)",
      left.other_format);
  const std::size_t bases = BaseCount(left.earlier_bases);
  say("Message bases this run did not write: " + std::to_string(bases) +
          (bases == 1 ? " base, " : " bases, ") + FilesAndBytes(left.earlier_bases),
      "Message bases in the Telegard message directory that this run did not write",
      left.earlier_bases);
  say("Menus this run did not write: " + FilesAndBytes(left.earlier_menus),
      "Menus in the Telegard menu directory that this run did not write", left.earlier_menus);
  return lines;
}

}  // namespace korva
