/*
 * Finds the display files in the Renegade tree and words the korvamci command for them in three
 * places: the report, the last screen and the --check lines. A recursive search gathers one entry
 * for each directory that holds such files, and the text functions work from that list alone. The
 * run's ending searches without opening a file; --check also reads each file to count its
 * warnings. An empty list gives empty text throughout, so a board without display files gets no
 * mention of them.
 */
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

// Takes what follows the last dot, so "menu.old.ans" gives "ANS". A name with no dot, or with a
// dot at its end, gives an empty string, which matches no known extension.
std::string ExtensionOf(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
}

int WarningsOf(const Run& run, const std::string& dos_path) {
  try {
    File file = File::OpenRead(run.host, dos_path, 1);
    std::string content(static_cast<std::size_t>(file.SizeInBytes()), '\0');
    // Cut to what was really read, so that a short read leaves no zero bytes at the end for the
    // check to see.
    content.resize(file.ReadSome(content.data(), content.size()));
    file.Close();
    const DisplayFileCheck check = CheckDisplayFile(content);
    // A converted screen that would look different counts as one more warning on top of the list
    // from the check.
    return static_cast<int>(check.warnings.size()) +
           (ConvertedLooksDifferent(content, run.colour_scheme) ? 1 : 0);
  } catch (const RuntimeError&) {
    return 0;  // a file that cannot be read now is korvamci's to report
  }
}

void Search(const Run& run, const std::string& dos, int depth, int& looked, bool count_warnings,
            std::vector<DisplayFileDirectory>& found) {
  // The count is shared by the whole recursion, not kept for each branch. Past the limit each
  // further call returns at once, and what was found before stays in the list.
  if (++looked > kMostDirectories) return;
  DisplayFileDirectory here;
  here.dos_path = dos;
  for (const std::string& name : FindFiles(run.host, dos + "*.*")) {
    const std::string extension = ExtensionOf(name);
    if (!IsDisplayExtension(extension)) continue;
    ++here.files;
    // Each extension is kept once, in the order first met, because the command gets one pattern
    // for each: ten .ANS files and one .ASC give two patterns.
    if (std::find(here.extensions.begin(), here.extensions.end(), extension) ==
        here.extensions.end()) {
      here.extensions.push_back(extension);
    }
    if (count_warnings) here.warnings += WarningsOf(run, dos + name);
  }
  if (here.files > 0) {
    // The command needs the host path, so a directory that does not resolve is left out, its files
    // with it. Its subdirectories are still searched.
    if (auto host = ResolveDosPath(run.host, dos)) {
      here.host_path = *host;
      if (here.host_path.back() != '/') here.host_path += '/';
      found.push_back(std::move(here));
    }
  }
  // The main directory is depth 0, so directories four levels below it are still looked at, but
  // none beneath those.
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

std::string KorvaMciCommandLines(const Run& run, const std::vector<DisplayFileDirectory>& found) {
  if (found.empty()) return "";
  std::string data = run.renegade_config.dataDir();
  std::vector<std::string> words = {"cd",     Quoted(ResolveDosPath(run.host, data).value_or(data)),
                                    "&&",     "korvamci",
                                    "--into", kDisplayDirectoryPlaceholder};
  for (const DisplayFileDirectory& directory : found) {
    for (const std::string& extension : directory.extensions) {
      // The quotes keep the shell from expanding the pattern, so korvamci receives it with its
      // asterisk.
      words.push_back(Quoted(directory.host_path + "*." + extension));
    }
  }
  // Lines of at most 77 columns and " \": a word longer than that (a long
  // path) keeps a line of its own.
  constexpr std::size_t kWidth = 77;
  std::string out;
  std::string line = "  ";
  bool first = true;
  for (const std::string& word : words) {
    // With 70 columns filled, a word of 6 still fits (70 + 1 + 6 = 77) and one of 7 starts a new
    // line. `first` keeps an overlong word from leaving an empty line before it.
    if (!first && line.size() + 1 + word.size() > kWidth) {
      out += line + " \\\n";
      line = "    ";
      first = true;
    }
    if (!first) line += ' ';
    line += word;
    first = false;
  }
  return out + line + "\n";
}

std::string DisplayFilesNote(const Run& run, const std::vector<DisplayFileDirectory>& found) {
  if (found.empty()) return "";
  int files = 0;
  std::string where;
  for (const DisplayFileDirectory& directory : found) {
    files += directory.files;
    where += (where.empty() ? "" : ", ") + ShownDosPath(directory.dos_path);
  }
  return EndingLine("Display files are not part of this pass: " + std::to_string(files) +
                    " of them in " + where + ". Convert them with korvamci:") +
         KorvaMciCommandLines(run, found) +
         EndingLine(std::string(kDisplayDirectoryPlaceholder) +
                    " stands for Telegard's display file directory, which neither "
                    "configuration names.");
}

void TellOfDisplayFiles(const Run& run, RunEnding& ending, std::string& body) {
  const std::vector<DisplayFileDirectory> found = FindDisplayFileDirectories(run, false);
  const std::string note = DisplayFilesNote(run, found);
  if (note.empty()) return;
  // The body gets the full note whether or not there is a report place; only the screen's text
  // depends on that.
  body += (body.empty() ? "" : "\n") + note;
  int files = 0;
  for (const DisplayFileDirectory& directory : found) files += directory.files;
  const std::string counted =
      std::to_string(files) + (files == 1 ? " display file" : " display files");
  if (ending.report_place.empty()) {
    ending.if_room.push_back(note);
    ending.if_room.push_back(EndingLine("The " + counted +
                                        " are not part of this pass: korva --check gives the "
                                        "korvamci command for them."));
  } else {
    ending.if_room.push_back(EndingLine("The " + counted +
                                        " are not part of this pass: the report gives the "
                                        "korvamci command for them."));
  }
}

std::vector<std::string> DisplayFilesCheckLines(const Run& run) {
  const std::vector<DisplayFileDirectory> found = FindDisplayFileDirectories(run, true);
  if (found.empty()) return {};
  std::vector<std::string> lines;
  lines.reserve(found.size() + 8);
  for (const DisplayFileDirectory& directory : found) {
    lines.push_back("Display files in " + ShownDosPath(directory.dos_path) + ": " +
                    std::to_string(directory.files) + " (korvamci would give " +
                    std::to_string(directory.warnings) +
                    (directory.warnings == 1 ? " warning)" : " warnings)"));
  }
  lines.push_back("korva leaves display files to korvamci, run so (" +
                  std::string(kDisplayDirectoryPlaceholder) +
                  " stands for Telegard's display file directory):");
  const std::string command = KorvaMciCommandLines(run, found);
  // Cuts the command into lines without their newlines. This relies on the command ending in a
  // newline: without one, `end` would be npos, `at` would wrap to 0 and the loop would not finish.
  for (std::size_t at = 0; at < command.size();) {
    const std::size_t end = command.find('\n', at);
    lines.push_back(command.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace korva
