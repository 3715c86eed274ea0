// What earlier runs left, as --check lists it: safety folders and the state
// of their commits, staged files of runs stopped or still converting, and
// the last conversion of the Telegard installation with what changed since.

#include <algorithm>

#include "driver/changed_since.h"
#include "driver/check.h"
#include "driver/check_parts.h"
#include "driver/safety.h"
#include "driver/staging.h"
#include "platform/host/canonical_path.h"
#include "platform/host/commit.h"

namespace korva::check {

// What earlier runs left: their safety folders with their sizes, a commit
// that was stopped part way (the next run finishes it), and the staged files
// of a run killed before its commit (the next run removes them). Notes, not
// problems: none of it stops a run.
void CheckEarlierRuns(const Run& run, const RunPlan& plan, Table& table) {
  const std::vector<SafetyFolder> folders = SafetyFolders(run, plan);
  if (!folders.empty()) {
    table.text += "\n";
    table.Line("Safety folders of earlier runs in " + run.telegard_path +
               " (RESTORE.SH in each puts that run's files back):");
    for (const SafetyFolder& folder : folders) {
      const std::string name = SplitHostPath(folder.host_path).second;
      const CommitFolderState& state = folder.state;
      const bool kept = state.untrusted.empty() && state.state == CommitState::kDone;
      const std::string head = "  " + Table::PadTo(kept ? "kept" : "NOTE", 9) + " ";
      table.text += Wrapped(head + Table::PadTo(name, 27) + " ", BytesText(folder.bytes), kIndent);
      if (kept) continue;
      std::string said;
      if (!state.untrusted.empty()) {
        said = "untrusted: " + state.untrusted +
               ". korva never acts on it; if no korva run of yours made it, remove it (rm -r '" +
               folder.host_path + "')";
      } else if (state.state == CommitState::kUndone) {
        said = "its files were put back on " + state.undone_on +
               " (RESTORE.SH or --restore): the folder may be removed";
      } else if (state.state == CommitState::kNeverBegun) {
        said =
            "its run stopped before its commit began: nothing of it was put in place, and the "
            "folder may be removed";
      } else {
        said = "its commit was stopped part way: the next run finishes it";
      }
      table.text += Wrapped(std::string(kIndent, ' '), said, kIndent);
    }
  }
  const auto [live, stale] = StagedFilesOfOtherRuns(run, plan);
  if (!live.empty()) {
    table.text += "\n";
    table.Line(
        "Staged files of a korva run that is converting now (they are its own until its "
        "commit; nothing removes them):");
    for (const std::string& path : live) {
      table.text += Wrapped("  " + Table::PadTo("BUSY", 9) + " ", path, kIndent);
    }
  }
  if (!stale.empty()) {
    table.text += "\n";
    table.Line(
        "Staged files left by a korva run that was stopped before its commit (the next "
        "run removes them; they are not part of either installation):");
    for (const std::string& path : stale) {
      table.text += Wrapped("  " + Table::PadTo("NOTE", 9) + " ", path, kIndent);
    }
  }
}

// An installation korva converted before: when, and which files the run
// would replace have changed since (the run asks before replacing them;
// under --yes it stops unless --replace-changed is given): a warning.
void CheckLastConversion(const Run& run, const RunPlan& plan, Table& table) {
  const std::optional<LastConversion> last = FindLastConversion(run, plan);
  if (!last) return;
  table.text += "\n";
  table.Line("This Telegard installation was converted by korva on " + last->converted_on + " (" +
             SplitHostPath(last->safety_folder).second + ").");
  // The next run finishes a commit stopped part way first, and compares
  // with what that one put in place.
  const std::vector<SafetyFolder> folders = SafetyFolders(run, plan);
  if (std::any_of(folders.begin(), folders.end(), [](const SafetyFolder& folder) {
        return folder.state.untrusted.empty() &&
               (folder.state.state == CommitState::kJournalWhole ||
                folder.state.state == CommitState::kPartDone);
      })) {
    table.Line(
        "A later commit was stopped part way: the next run finishes it first, and then "
        "asks about the files changed since.");
    return;
  }
  if (last->changed.empty()) {
    table.Line("No file the run would replace has changed since.");
    return;
  }
  table.Line(last->ChangedCount("would replace") + " changed since:");
  for (const std::string& group : last->GroupTexts()) table.text += Wrapped("  ", group, 4);
  table.Warning(last->ChangedCount("would replace") +
                " changed since korva converted this installation on " + last->converted_on +
                " (listed above): the run asks before replacing them, and under --yes stops "
                "unless --replace-changed is given.");
}

}  // namespace korva::check
