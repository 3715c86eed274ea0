// The state of one conversion run, shared by the stages: made by the driver,
// handed to every stage by reference. What must exist once lives here: the
// set-up state, CONFIG.TG's record (in the store) and the writer states.
// Stages build the other records as values and hand them to the store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "displaycode/menu_card_page.h"
#include "displaycode/scheme.h"
#include "msgbase/jam.h"
#include "msgbase/squish.h"
#include "platform/host/dospath.h"
#include "platform/host/file.h"
#include "platform/host/host.h"
#include "renegade/config.h"
#include "telegard/store.h"

namespace korva {

// Answers given on the command line. A question that has its answer here is
// not asked; its screen is drawn as usual, with the answer shown.
struct Answers {
  bool proceed = false;
  // --yes: every question with a default (the two located directories, the
  // Renegade version) takes it; one without (a message area's format) that
  // the command line does not answer stops the run before anything is written.
  bool take_defaults = false;
  std::optional<std::string> renegade_path;
  std::optional<std::string> telegard_path;
  std::optional<int> extended_lines;  // 4 (10-05) or 9 (10-31)
  // The format key for every message area ('1' JAM, '2' Squish, '3' none),
  // and keys for single areas by base name ('J', 'S' or 'D').
  std::optional<char> all_areas_format;
  std::map<std::string, char> area_formats;
  // --replace-changed: files changed since the installation's last
  // conversion are replaced without asking (under --yes too).
  bool replace_changed = false;
};

// A line of the report, kept for later by work done beside the run (the file
// lists and message areas converted on threads) and told in the run's order.
struct ReportLine {
  bool warning = false;
  std::string text;
};

// The warning for `file`, a file of records, when it ends in a partial
// record: the bytes after its last whole record are not converted.
inline std::optional<std::string> PartialRecordWarning(const File& file) {
  const std::int64_t bytes = file.SizeInBytes();
  const auto size = static_cast<std::int64_t>(file.record_size());
  if (size <= 1 || bytes % size == 0) return std::nullopt;
  return ShownDosPath(file.dos_path()) +
         " ends in a partial record: " + std::to_string(bytes % size) + " of its " +
         std::to_string(size) + " bytes after " + std::to_string(bytes / size) +
         " whole records, left out";
}

// What the run did, stage by stage, for the report and the read-back.
struct StageReport {
  std::string name;
  double seconds = 0;
  std::vector<std::string> lines;
};

struct RunReport {
  std::vector<StageReport> stages;
  // A message base the run wrote: its name, format ('J' or 'S') and the
  // number of messages written into it.
  struct Base {
    std::string name;
    char format;
    long messages;
  };
  std::vector<Base> bases;

  // The run's warnings, in the order they arose: every area, record or text
  // that was not converted as it stood (a base that is missing, a text that
  // lies outside its file, a partial record left out, an area dropped, a
  // file listed without its description, a menu command Telegard has no
  // counterpart for). They end the run with exit 0 all the same; the last
  // screen counts them, and the log and the report list them.
  std::vector<std::string> warnings;

  // Every answer the run was given, in the order the questions came: the
  // question, the answer and how it was given ("typed at the prompt",
  // "given with --telegard", ...), for the head of the report.
  struct Answer {
    std::string question, answer, how;
  };
  std::vector<Answer> answers;
  // The Renegade version the run read EXTENDED.DAT as, and why that one.
  std::string renegade_version;

  void Answered(std::string question, std::string answer, std::string how) {
    answers.push_back({std::move(question), std::move(answer), std::move(how)});
  }

  void Begin(std::string name) { stages.push_back({std::move(name), 0, {}}); }
  // A line about the stage that runs now.
  void Say(std::string line) {
    if (stages.empty()) Begin("set-up");
    stages.back().lines.push_back(std::move(line));
  }
  // A warning about the stage that runs now: said in the stage's lines too.
  void Warn(std::string line) {
    Say("Warning: " + line);
    warnings.push_back(std::move(line));
  }
  void Tell(ReportLine line) {
    if (line.warning) {
      Warn(std::move(line.text));
    } else {
      Say(std::move(line.text));
    }
  }
  // A warning when `file`, a file of records, ends in a partial record.
  void WarnOfPartialRecord(const File& file) {
    if (auto warning = PartialRecordWarning(file)) Warn(std::move(*warning));
  }
};

struct Run {
  explicit Run(Console& console_in, HostSettings settings = {}, Volume& volume = RealVolume())
      : console(console_in), host(std::move(settings), volume) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Console& console;
  Answers answers;
  RunReport report;
  // The volume, the settings from the environment, and SharePresent and
  // DefaultOpenMode: everything that opens a file is handed this.
  Host host;
  // The volumes the run's files may be open through besides the host's: the
  // staging volume of each StagedRun (driver/staging.h), a run's or a dry
  // run's. Kept here, before every member that holds a file, so that they
  // outlive each file of the run, whichever way it ends: a stage stopped by
  // an error leaves the writers' files (jam, squish, telegard) open past the
  // StagedRun, and they are closed when the run goes. The staging volume
  // cannot be handed to the run when it is built instead: it resolves the
  // plan's directories, and a dry run's places for them, when it is made,
  // so that the stages' threads look them up without a lock, and the plan is
  // known only once the set-up has found the installations and read
  // CONFIG.TG; before it (the recovery of a stopped commit, the run lock) and
  // after it (the commit, the report) the run works on the host's files.
  std::vector<std::shared_ptr<Volume>> volumes;

  // Set-up: the two installations, with trailing backslashes.
  std::string renegade_path;
  std::string telegard_path;
  File renegade_config_file;  // RENEGADE.DAT, open from set-up to the end
  RenegadeConfig renegade_config;
  ColourScheme colour_scheme;
  std::uint8_t extended_lines_per_file = 4;

  // The converted menus' texts and the area names, as read and as written,
  // for the menu card page the driver writes (PREVIEW.HTML).
  PreviewTexts preview;

  TelegardStore telegard{telegard_path, host};
  JamBase jam{host};
  SquishBase squish{host};
};

}  // namespace korva
