// What a conversion run will read and write: every Renegade file it takes in
// and every Telegard file it may replace or change, found from the two
// configurations and the area lists. The pre-flight check, the safety copy,
// the dry run and the read-back all work from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/fileareas.h"
#include "convert/run.h"

namespace korva {

struct PlannedFile {
  std::string dos_path;
  std::string what;      // what the file is, in a sysop's words
  bool renegade = true;  // Renegade side (read) or Telegard side (written)
  bool required = true;  // the run stops when it is missing
  bool written = false;  // the run creates, replaces or changes it
};

struct RunPlan {
  std::vector<PlannedFile> files;
  // The directories the run writes into (each must exist).
  std::vector<std::string> directories;
  // The base names of the message areas, in the order they are converted
  // (the e-mail area first).
  std::vector<std::string> message_bases;
  // File area directories that Telegard's 40 characters cut to another
  // directory, with the base name of the area.
  struct AreaCut {
    std::string area;
    DirectoryCut cut;
  };
  std::vector<AreaCut> cuts;
  // Areas whose file list or message base the run skips, as the host
  // refuses one of its paths: "file list of NAME" or "message base of NAME".
  struct RefusedArea {
    std::string what;
    RefusedPath path;
    // The refused path comes from a configuration (CONFIG.TG's file list or
    // message path, RENEGADE.DAT's message path), not from the area's own
    // record: every area of its kind would be skipped, so the run stops.
    bool from_configuration = false;
  };
  std::vector<RefusedArea> refused;
};

// The plan for a run whose set-up is done (RENEGADE.DAT and SCHEME.DAT
// loaded) and whose CONFIG.TG is in run.telegard.config(). Reads FBASES.DAT,
// MBASES.DAT and the menu directory; writes nothing.
RunPlan PlanRun(const Run& run);

// Which Renegade versions EXTENDED.DAT fits. Renegade keeps each file's
// extended description as a group of records there: 4 lines for 10-05 and
// earlier, 9 for 10-31. A version fits when the file is whole groups of its
// lines, every group the file lists point at lies inside the file, and (when
// both would) no group lies past the last one the lists point at.
struct VersionFit {
  bool known = false;  // EXTENDED.DAT was there to be read
  bool fits_1005 = true;
  bool fits_1031 = true;
  std::int64_t lines = 0;        // records of EXTENDED.DAT
  std::int64_t last_group = -1;  // the highest group a file list points at
  // The one version that fits (4 or 9), else nothing.
  std::optional<int> only() const {
    if (fits_1005 == fits_1031) return std::nullopt;
    return fits_1005 ? 4 : 9;
  }
  bool fits(int lines_per_file) const { return lines_per_file == 9 ? fits_1031 : fits_1005; }
  // "10-31", "10-05", "both 10-05 and 10-31" or "neither 10-05 nor 10-31".
  std::string Said() const;
};

// Reads EXTENDED.DAT's size and the description groups of every file list
// of FBASES.DAT (the Renegade side only; files that are not ordinary files
// are passed over). RENEGADE.DAT must be loaded.
VersionFit FitRenegadeVersions(const Host& host, const RenegadeConfig& renegade);

}  // namespace korva
