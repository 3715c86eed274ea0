#include "driver/display_files.h"

#include <string_view>

#include "displaycode/display_check.h"
#include "displaycode/display_screen.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// The extensions Renegade's display files go by.
constexpr std::string_view kDisplayExtensions[] = {"ANS", "ASC", "AVT", "RIP", "MSG"};

// How deep below the main directory the search goes, and how many
// directories it looks at in all (a tree with a link back into itself ends).
constexpr int kDeepest = 4;
constexpr int kMostDirectories = 2000;

bool IsDisplayExtension(const std::string& extension) {
  for (std::string_view known : kDisplayExtensions) {
    if (extension == known) return true;
  }
  return false;
}

std::string ExtensionOf(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
}

int WarningsOf(const Run& run, const std::string& dos_path) {
  try {
    File file = File::OpenRead(run.host, dos_path, 1);
    std::string content(static_cast<std::size_t>(file.SizeInBytes()), '\0');
    content.resize(file.ReadSome(content.data(), content.size()));
    file.Close();
    const DisplayFileCheck check = CheckDisplayFile(content);
    return static_cast<int>(check.warnings.size()) +
           (ConvertedLooksDifferent(content, run.colour_scheme) ? 1 : 0);
  } catch (const RuntimeError&) {
    return 0;  // a file that cannot be read now is korvamci's to report
  }
}

void Search(const Run& run, const std::string& dos, int depth, int& looked, bool count_warnings,
            std::vector<DisplayFileDirectory>& found) {
  if (++looked > kMostDirectories) return;
  DisplayFileDirectory here;
  here.dos_path = dos;
  for (const std::string& name : FindFiles(run.host, dos + "*.*")) {
    const std::string extension = ExtensionOf(name);
    if (!IsDisplayExtension(extension)) continue;
    ++here.files;
    if (std::find(here.extensions.begin(), here.extensions.end(), extension) ==
        here.extensions.end()) {
      here.extensions.push_back(extension);
    }
    if (count_warnings) here.warnings += WarningsOf(run, dos + name);
  }
  if (here.files > 0) {
    if (auto host = ResolveDosPath(run.host, dos)) {
      here.host_path = *host;
      if (here.host_path.back() != '/') here.host_path += '/';
      found.push_back(std::move(here));
    }
  }
  if (depth >= kDeepest) return;
  for (const std::string& sub : DirectoriesStartingWith(run.host, dos)) {
    Search(run, dos + sub + "\\", depth + 1, looked, count_warnings, found);
  }
}

// `text` quoted for a POSIX shell.
std::string Quoted(const std::string& text) {
  std::string out(1, '\'');
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace

std::vector<DisplayFileDirectory> FindDisplayFileDirectories(const Run& run, bool count_warnings) {
  std::vector<DisplayFileDirectory> found;
  if (run.renegade_path.empty()) return found;
  int looked = 0;
  Search(run, AddBackslash(run.renegade_path), 0, looked, count_warnings, found);
  return found;
}

std::string KorvaMciCommand(const Run& run, const std::vector<DisplayFileDirectory>& found) {
  if (found.empty()) return "";
  std::string data = run.renegade_config.dataDir();
  std::string where = ResolveDosPath(run.host, data).value_or(data);
  // Put together piece by piece: GCC 12's -O3 takes "x" + a string for an
  // overlapping copy (-Wrestrict).
  std::string command = "cd ";
  command += Quoted(where);
  command += " && korvamci --into ";
  command += kDisplayDirectoryPlaceholder;
  for (const DisplayFileDirectory& directory : found) {
    for (const std::string& extension : directory.extensions) {
      command += ' ';
      command += Quoted(directory.host_path + "*." + extension);
    }
  }
  return command;
}

std::string DisplayFilesNote(const Run& run, const std::vector<DisplayFileDirectory>& found) {
  if (found.empty()) return "";
  int files = 0;
  std::string where;
  for (const DisplayFileDirectory& directory : found) {
    files += directory.files;
    where += (where.empty() ? "" : ", ") + ShownDosPath(directory.dos_path);
  }
  return "Display files are not part of this pass: " + std::to_string(files) + " of them in " +
         where + ". Convert them with korvamci:\n  " + KorvaMciCommand(run, found) + "\n" +
         kDisplayDirectoryPlaceholder +
         " stands for Telegard's display file directory, which neither configuration names.\n";
}

}  // namespace korva
