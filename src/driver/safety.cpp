#include "driver/safety.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/dospath.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fileops.h"
#include "platform/text.h"

namespace korva {

namespace {

std::string Stamp(const DateTime& now) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void WriteText(const std::string& dos_path, const std::string& text) {
  File file = File::Create(dos_path, 1);
  file.Write(text.data(), text.size());
  file.Close();
}

}  // namespace

std::string MakeSafetyCopy(const Run& run, const RunPlan& plan) {
  std::string stamp = Stamp(LocalNow());
  std::string folder = run.telegard_path + "KORVA-" + stamp + "\\";
  auto host_folder = ResolveDosPath(folder);
  if (!host_folder) RaiseRuntimeError(kInvalidDrive, "the Telegard drive is not mapped");
  MakeDirectories(*host_folder);

  std::string list;
  std::string script =
      "#!/bin/sh\n"
      "# Puts the Telegard installation back as it was before korva ran (" +
      stamp +
      ").\n"
      "set -e\n"
      "here=$(cd \"$(dirname \"$0\")\" && pwd)\n";
  std::vector<std::string> seen;
  int number = 0;
  for (const PlannedFile& file : plan.files) {
    if (!file.written) continue;
    std::string host = *ResolveDosPath(file.dos_path);
    bool duplicate = false;
    for (const auto& s : seen) duplicate = duplicate || UpperCase(s) == UpperCase(host);
    if (duplicate) continue;
    seen.push_back(host);
    if (HostFileSize(host) >= 0) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d-", ++number);
      std::string copy = std::string(name) + host.substr(host.find_last_of('/') + 1);
      CopyWholeFile(host, *host_folder + copy);
      list += "  " + copy + "  was  " + file.dos_path + "  (" + host + ")\n";
      script += "cp \"$here\"/" + ShellQuote(copy) + " " + ShellQuote(host) + "\n";
    } else {
      script += "rm -f " + ShellQuote(host) + "  # made by the conversion\n";
    }
  }
  WriteText(folder + "RESTORE.TXT",
            "These are the Telegard files as they were before korva converted the Renegade\n"
            "board over them (" +
                stamp +
                ").\n\n"
                "To put the installation back as it was, run:  sh RESTORE.SH\n"
                "in this folder. It copies each file back to its place and removes the files\n"
                "that the conversion made new. Or copy them back by hand:\n\n" +
                list);
  WriteText(folder + "RESTORE.SH", script);
  return folder;
}

ScratchCopy::ScratchCopy(const RunPlan& plan) : directory_(MakeScratchDirectory("korva-dry-run-")) {
  for (const PlannedFile& file : plan.files) {
    if (!file.written) continue;
    auto host = ResolveDosPath(file.dos_path);
    if (!host) continue;  // an unmapped drive stops the run on its own
    std::string stand_in = directory_ + *host;
    bool duplicate = false;
    for (const Entry& e : entries_)
      duplicate = duplicate || UpperCase(e.stand_in) == UpperCase(stand_in);
    if (duplicate) continue;
    MakeDirectories(stand_in.substr(0, stand_in.find_last_of('/')));
    long long size = HostFileSize(*host);
    if (size >= 0) CopyWholeFile(*host, stand_in);
    entries_.push_back({file.dos_path, stand_in, size});
  }
  for (const Entry& e : entries_) RedirectFile(*ResolveDosPath(e.dos_path), e.stand_in);
  RestrictWritesTo(directory_ + "/");
}

ScratchCopy::~ScratchCopy() {
  RestrictWritesTo("");
  ClearRedirects();
  RemoveTree(directory_);
}

std::vector<std::string> ScratchCopy::Written() const {
  std::vector<std::string> lines;
  for (const Entry& e : entries_) {
    long long size = HostFileSize(e.stand_in);
    if (size < 0) continue;
    std::string how = e.size_before < 0 ? "new" : "replaced";
    lines.push_back(e.dos_path + "  " + std::to_string(size) + " bytes (" + how + ")");
  }
  return lines;
}

}  // namespace korva
