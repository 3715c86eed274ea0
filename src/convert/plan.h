// What a conversion run will read and write: every Renegade file it takes in
// and every Telegard file it may replace or change, found from the two
// configurations and the area lists. The pre-flight check, the safety copy,
// the dry run and the read-back all work from it.
#pragma once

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
  };
  std::vector<RefusedArea> refused;
};

// The plan for a run whose set-up is done (RENEGADE.DAT and SCHEME.DAT
// loaded) and whose CONFIG.TG is in run.telegard.config(). Reads FBASES.DAT,
// MBASES.DAT and the menu directory; writes nothing.
RunPlan PlanRun(const Run& run);

// The Telegard files of the plan that exist now (what a safety copy saves).
std::vector<std::string> ExistingWrittenFiles(const Host& host, const RunPlan& plan);

}  // namespace korva
