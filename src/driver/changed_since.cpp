#include "driver/changed_since.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "console/pipe.h"
#include "driver/staging.h"
#include "driver/warnings.h"
#include "platform/host/canonical_path.h"
#include "platform/host/commit.h"
#include "platform/host/dospath.h"
#include "platform/host/probe.h"
#include "platform/host/text.h"
#include "platform/terminal/keyboard.h"

namespace korva {

namespace {

// Which group a file of the plan belongs to, by what the plan calls it.
// A message base's files are grouped by its area (the base name after the
// prefix); the groups are shown in this table's order.
struct GroupRow {
  std::string_view what_begins;
  std::string_view group;
  char format;  // 'J' or 'S' for a message base's files, else 0
};
constexpr GroupRow kGroups[] = {
    {"Telegard user list", "users", 0},
    {"Telegard configuration", "configuration", 0},
    {"Telegard network settings", "configuration", 0},
    {"Telegard system file", "configuration", 0},
    {"Telegard file areas", "configuration", 0},
    {"Telegard message areas", "configuration", 0},
    {"JAM base ", "message area ", 'J'},
    {"Squish base ", "message area ", 'S'},
    {"Telegard file list of ", "file lists", 0},
    {"Telegard descriptions of ", "file lists", 0},
    {"Telegard menu ", "menus", 0},
    {"Telegard history", "history", 0},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "KORVA-20270103-140000" (or "...-002") as "2027-01-03 14:00:00"; the name
// as it stands when it is not one of korva's stamps.
std::string DateOfFolder(const std::string& name) {
  const std::string_view stamp = std::string_view(name).substr(6);
  if (stamp.size() < 15 || stamp[8] != '-' ||
      !std::all_of(stamp.begin(), stamp.begin() + 8, IsDigit) ||
      !std::all_of(stamp.begin() + 9, stamp.begin() + 15, IsDigit)) {
    return name;
  }
  const std::string s(stamp.substr(0, 15));
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) +
         ":" + s.substr(11, 2) + ":" + s.substr(13, 2);
}

// A folder's order among korva's: its stamp, then the number a second
// folder of the same second gets ("-002"; "-2" of earlier versions).
std::pair<std::string, long> FolderOrder(const std::string& name) {
  const std::size_t stamp_end = std::min<std::size_t>(name.size(), 6 + 15);
  long number = 1;
  if (name.size() > stamp_end + 1 && name[stamp_end] == '-') {
    const std::string rest = name.substr(stamp_end + 1);
    if (!rest.empty() && rest.size() < 9 && std::all_of(rest.begin(), rest.end(), IsDigit)) {
      number = std::stol(rest);
    }
  }
  return {name.substr(0, stamp_end), number};
}

// The format the answers give the message area with base `base`: 'J', 'S',
// 'D' (skipped), or 0 when it is asked.
char AnsweredFormat(const Answers& answers, const std::string& base) {
  if (auto one = answers.area_formats.find(UpperCase(base)); one != answers.area_formats.end()) {
    return one->second;
  }
  if (answers.all_areas_format) {
    return *answers.all_areas_format == '1' ? 'J' : *answers.all_areas_format == '2' ? 'S' : 'D';
  }
  return 0;
}

std::string CountOf(std::size_t files) {
  return std::to_string(files) + (files == 1 ? " file" : " files");
}

// The screen's lines of `text`, each ended by CR LF.
std::string ScreenLines(const std::string& text, std::size_t first_indent, std::size_t indent) {
  std::string out;
  for (char c : LinesOf(text, first_indent, indent)) {
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return out;
}

}  // namespace

std::size_t LastConversion::ChangedFiles() const {
  std::size_t files = 0;
  for (const Group& group : changed) files += group.files.size();
  return files;
}

std::string LastConversion::ChangedCount(std::string_view replaces) const {
  return CountOf(ChangedFiles()) + " the run " + std::string(replaces) +
         (ChangedFiles() == 1 ? " has" : " have");
}

std::vector<std::string> LastConversion::GroupTexts(bool names_only) const {
  std::vector<std::string> texts;
  for (const Group& group : changed) {
    std::string text = group.name + ":";
    for (std::size_t i = 0; i < group.files.size(); ++i) {
      const std::string& file = group.files[i];
      text += (i == 0 ? " " : ", ") +
              ShownDosPath(names_only ? SplitDosPath(file).second : file);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::optional<LastConversion> FindLastConversion(const Run& run, const RunPlan& plan) {
  const SafetyFolder* last = nullptr;
  const std::vector<SafetyFolder> folders = SafetyFolders(run, plan);
  for (const SafetyFolder& folder : folders) {
    // A safety folder whose commit finished, and that korva trusts (one
    // put back since is no longer the installation's last conversion).
    if (!SplitHostPath(folder.host_path).second.starts_with(kSafetyFolderPrefix) ||
        folder.state.state != CommitState::kDone || !folder.state.untrusted.empty()) {
      continue;
    }
    if (last == nullptr || FolderOrder(SplitHostPath(last->host_path).second) <
                               FolderOrder(SplitHostPath(folder.host_path).second)) {
      last = &folder;
    }
  }
  if (last == nullptr) return std::nullopt;
  LastConversion conversion;
  conversion.safety_folder = last->host_path;
  conversion.converted_on = DateOfFolder(SplitHostPath(last->host_path).second);

  // The files changed since, by what they are on the host (however their
  // paths are spelt now); a file no longer there is not replaced.
  std::set<std::pair<unsigned long long, unsigned long long>> changed;
  for (const std::string& path : ChangedSinceCommit(run.host.volume(), last->host_path)) {
    const PathIdentity identity = IdentifyHostPath(run.host, path);
    if (identity.known && identity.exists) changed.insert({identity.device, identity.inode});
  }
  if (changed.empty()) return conversion;
  std::set<std::pair<unsigned long long, unsigned long long>> listed;
  std::vector<std::pair<std::size_t, LastConversion::Group>> groups;  // with the table's row
  for (const PlannedFile& file : plan.files) {
    if (!file.written) continue;
    const GroupRow* row = nullptr;
    for (const GroupRow& candidate : kGroups) {
      if (file.what.starts_with(candidate.what_begins)) {
        row = &candidate;
        break;
      }
    }
    std::string name = row != nullptr ? std::string(row->group) : "other files";
    if (row != nullptr && row->format != 0) {
      const std::string base = file.what.substr(row->what_begins.size());
      const char format = AnsweredFormat(run.answers, base);
      if (format != 0 && format != row->format) continue;  // the run does not write it
      name += ShownDosPath(base);
    }
    const std::optional<std::string> host_path = ResolveDosPath(run.host, file.dos_path);
    if (!host_path) continue;
    const PathIdentity identity = IdentifyHostPath(run.host, *host_path);
    if (!identity.known || !identity.exists) continue;
    const std::pair<unsigned long long, unsigned long long> key{identity.device, identity.inode};
    if (!changed.contains(key) || !listed.insert(key).second) continue;
    // A group's place: the first row of the table that names it.
    std::size_t order = std::size(kGroups);
    if (row != nullptr) {
      order = static_cast<std::size_t>(
          std::find_if(std::begin(kGroups), std::end(kGroups),
                       [&](const GroupRow& r) { return r.group == row->group; }) -
          std::begin(kGroups));
    }
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.second.name == name; });
    if (group == groups.end()) {
      groups.push_back({order, {name, {}}});
      group = groups.end() - 1;
    }
    group->second.files.push_back(file.dos_path);
  }
  // The table's order; the message areas among themselves in the plan's.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [order, group] : groups) conversion.changed.push_back(std::move(group));
  return conversion;
}

bool ConfirmReplacingChanged(Run& run, const RunPlan& plan, bool dry_run, std::string& complaint) {
  const std::optional<LastConversion> last = FindLastConversion(run, plan);
  if (!last) return true;
  const std::string converted =
      "This Telegard installation was converted by korva on " + last->converted_on + ".";
  if (last->changed.empty()) {
    run.report.Say(converted + " No file the run replaces has changed since.");
    return true;
  }
  const std::string since = last->ChangedCount(dry_run ? "would replace" : "replaces") +
                            " changed since (another program, or the board, wrote them):";
  run.report.Say(converted + " " + since);
  for (const std::string& text : last->GroupTexts()) run.report.Say("  " + text);
  Console& console = run.console;
  WritePipe(console, "|14");
  WritePlain(console, ScreenLines(converted + " " + since, 0, 0));
  // On the screen a group a line, its files by their names, as many as
  // leave the question in view; the report lists them all with their paths.
  constexpr std::size_t kShown = 8;
  const std::vector<std::string> texts = last->GroupTexts(/*names_only=*/true);
  WritePipe(console, "|07");
  for (std::size_t i = 0; i < texts.size() && i < kShown; ++i) {
    std::string line = texts[i];
    if (line.size() > 77) line = line.substr(0, 73) + " ...";
    WritePlain(console, "  " + line + "\r\n");
  }
  if (texts.size() > kShown) {
    WritePlain(console, "  and " + std::to_string(texts.size() - kShown) +
                            " more groups (the report lists them all)\r\n");
  }
  const std::string question = "Replace files changed since the last conversion?";
  if (run.answers.take_defaults && !run.answers.replace_changed) {
    std::string files;
    for (const LastConversion::Group& group : last->changed) {
      for (const std::string& file : group.files) {
        files += (files.empty() ? "" : ", ") + ShownDosPath(file);
      }
    }
    WritePipe(console, "|12");
    WritePlain(console, ScreenLines("Aborted - --yes does not replace files changed since the "
                                    "last conversion: give --replace-changed to replace them.",
                                    0, 0) +
                            "\r\n");
    complaint = "--yes: " + CountOf(last->ChangedFiles()) + " changed since korva converted " +
                run.telegard_path + " on " + last->converted_on + " would be replaced: " + files +
                "; give --replace-changed to replace them (the old files go into the safety "
                "folder)";
    run.report.Answered(question, "No", "--yes without --replace-changed");
    return false;
  }
  WritePlain(console, dry_run ? "The dry run changes none of them: it rehearses the run.\r\n"
                              : "The old files go into the safety folder, as every file "
                                "replaced does.\r\n");
  WritePipe(console, "|12Replace them? [No]: |15");
  char key = run.answers.replace_changed ? 'Y' : '\0';
  while (key != kEnter && key != kEsc && key != 'Y' && key != 'N') {
    key = UpperChar(console.ReadKey());
    if (key == '\0') console.ReadKey();  // a two-part key is ignored whole
  }
  const bool replace = key == 'Y';
  WritePlain(console, std::string(replace ? "Yes" : "No") + "\r\n\r\n");
  run.report.Answered(question, replace ? "Yes" : "No",
                      run.answers.replace_changed ? "given with --replace-changed"
                      : key == kEnter             ? "the prompt's default, taken with Enter"
                      : key == kEsc               ? "Esc at the prompt"
                                                  : "typed at the prompt");
  if (!replace) WritePipe(console, "|12Aborted.\r\n\r\n");
  return replace;
}

}  // namespace korva
