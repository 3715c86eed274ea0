#include "driver/leftovers.h"

#include <sys/stat.h>

#include <set>
#include <string_view>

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

}  // namespace

LeftOvers FindLeftOvers(const Run& run, const RunPlan& plan) {
  LeftOvers left;
  const std::string messages = run.telegard.config().messagePath();
  std::set<std::string> written_bases;
  for (const RunReport::Base& base : run.report.bases) {
    written_bases.insert(UpperCase(base.name));
    auto check = [&](const auto& extensions) {
      for (std::string_view extension : extensions) {
        const std::string path = messages + base.name + std::string(extension);
        if (FileExists(run.host, path)) left.other_format.push_back(Found(run, path));
      }
    };
    if (base.format == 'J') {
      check(kSquish);
    } else {
      check(kJam);
    }
  }
  // Bases are named by their file's name without its extension.
  for (const std::string& name : FindFiles(run.host, messages + "*.*")) {
    const std::string extension = ExtensionOf(name);
    if (!OneOf(kJam, extension) && !OneOf(kSquish, extension)) continue;
    const std::string base = UpperCase(name.substr(0, name.size() - extension.size()));
    if (!written_bases.contains(base)) left.earlier_bases.push_back(Found(run, messages + name));
  }
  std::set<std::string> written;
  for (const PlannedFile& file : plan.files) {
    if (file.written) written.insert(UpperCase(file.dos_path));
  }
  const std::string menus = run.telegard.config().menuPath();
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
