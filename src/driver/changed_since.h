// A Telegard installation that korva has converted before: when its last
// finished commit was, and which of the files a new run would replace have
// changed since (the users, posts and settings made on the Telegard side in
// the meantime). The commit's DONE file holds how each file it put in place
// looked; a file that looks otherwise now has been changed by another hand.
// A run asks before it replaces such files; under --yes it stops before
// writing unless --replace-changed is given. The old files go into the new
// safety folder as every replaced file does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/plan.h"
#include "convert/run.h"

namespace korva {

struct LastConversion {
  std::string converted_on;   // "2027-01-03 14:00:00", from the safety folder's name
  std::string safety_folder;  // its host path
  // The files changed since, grouped as a sysop thinks of them: "users",
  // "configuration", "message area GENERAL", "file lists", "menus",
  // "history"; each file by its DOS path.
  struct Group {
    std::string name;
    std::vector<std::string> files;
  };
  std::vector<Group> changed;

  std::size_t ChangedFiles() const;
  // "1 file the run replaces has" / "12 files the run replaces have", or
  // with `would replace`.
  std::string ChangedCount(std::string_view replaces) const;
  // Each group as one text: "users: C:\TG\DATA\USERS.DAT", or with the
  // file names alone ("users: USERS.DAT").
  std::vector<std::string> GroupTexts(bool names_only = false) const;
};

// The last conversion of the installation at run.telegard_path: the newest
// trusted safety folder whose commit finished (and was not put back since),
// with the files of `plan` that the run replaces and that have changed
// since that commit; nothing when korva has not converted it (or kept no
// safety folder). A message area whose format the answers decide counts
// only the files of that format; one they skip, none.
std::optional<LastConversion> FindLastConversion(const Run& run, const RunPlan& plan);

// For a run about to write: when files have changed since the last
// conversion, says so on the screen and in the report and asks whether to
// replace them ("Replace them? [No]: "); --replace-changed answers Yes.
// Under --yes without it the run cannot go ahead: false, with the complaint
// for standard error in `complaint`. False too when the sysop says No (an
// empty complaint). A dry run rehearses the same: it asks, or stops, as the
// run would, and says that it replaces nothing.
bool ConfirmReplacingChanged(Run& run, const RunPlan& plan, bool dry_run, std::string& complaint);

}  // namespace korva
