#include "driver/conversion.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "console/pipe.h"
#include "convert/plan.h"
#include "convert/readback.h"
#include "convert/stages.h"
#include "driver/banner.h"
#include "driver/check.h"
#include "driver/safety.h"
#include "driver/setup.h"
#include "driver/staging.h"
#include "driver/warnings.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/keyboard.h"
#include "platform/text.h"

namespace korva {

namespace {

// The report of --report: what each stage read and wrote, the paths and
// drive mappings, the read-back's result and the time each stage took; its
// last line says how the run ended. False when it could not be written.
bool WriteReport(const std::string& file_name, const Run& run, const std::string& ending) {
  std::ofstream out(file_name, std::ios::trunc);
  out << "korva conversion report\n\n";
  out << "Renegade installation: " << run.renegade_path << "\n";
  out << "Telegard installation: " << run.telegard_path << "\n";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (auto mapped = DriveMapping(run.host, letter))
      out << "Drive " << letter << ": " << *mapped << "\n";
  }
  for (const StageReport& stage : run.report.stages) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", stage.seconds);
    out << "\n" << stage.name << " (" << seconds << ")\n";
    for (const std::string& line : stage.lines) out << "  " << line << "\n";
  }
  WriteWarnings(out, run.report);
  out << "\n" << ending << "\n";
  out.close();
  return !out.fail();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Where the run is, for the report's last line when it stops there.
struct Progress {
  std::string where = "at the confirmation";
  bool committing = false;  // the commit has begun putting files in place

  std::string Written() const {
    return committing ? " The commit was stopped part way: run korva again to finish it, or "
                        "RESTORE.SH in the safety folder to undo it."
                      : " Nothing of either installation was changed.";
  }
};

// The files of a message base in the format the run did not write it in:
// left by an earlier run in the other format, and not touched by this one.
std::vector<std::string> LeftOverBaseFiles(const Run& run) {
  static constexpr const char* kJam[] = {".JHR", ".JDT", ".JDX", ".JLR"};
  static constexpr const char* kSquish[] = {".SQD", ".SQI", ".SQL"};
  std::vector<std::string> left;
  const std::string directory = run.telegard.config().messagePath();
  for (const RunReport::Base& base : run.report.bases) {
    auto check = [&](const auto& extensions) {
      for (const char* extension : extensions) {
        const std::string path = directory + base.name + extension;
        if (FileExists(run.host, path)) left.push_back(path);
      }
    };
    if (base.format == 'J') {
      check(kSquish);
    } else {
      check(kJam);
    }
  }
  return left;
}

// The message bases whose format no answer of the command line decides:
// under --yes, the run cannot ask for them.
std::vector<std::string> UnansweredFormats(const Answers& answers,
                                           const std::vector<std::string>& bases) {
  std::vector<std::string> unanswered;
  if (answers.all_areas_format) return unanswered;
  for (const std::string& base : bases) {
    if (!answers.area_formats.contains(UpperCase(base))) unanswered.push_back(base);
  }
  return unanswered;
}

// The run from the confirmation to the read-back; returns the exit code and
// leaves how it ended in said.ending.
int Convert(Run& run, const RunSettings& settings, RunOutcome& said, Progress& progress) {
  run.host.sharing.StartUp(run.host.settings.share_installed);
  ShowBanner(run.console);
  if (!ConfirmConversion(run.console, run.answers.proceed)) {
    said.ending = "The run was aborted at the confirmation: nothing was read or written.";
    return 0;
  }
  progress.where = "in the set-up stage";
  run.report.Begin("set-up");
  std::unique_ptr<ScratchCopy> scratch;
  SetUpResult set_up = SetUpInstallations(run);
  if (!set_up.ok()) {
    said.complaint = set_up.complaint;
    said.ending =
        "The run was aborted in the set-up: " + set_up.complaint + ". Nothing was written.";
    return set_up.exit_code;
  }
  // Held to the end of the run. A dry run writes nothing to guard and is
  // not held up, but says when it rehearses over a run that is converting.
  std::optional<RunLock> lock;
  if (!settings.dry_run) {
    lock = TakeInstallationLock(run);
    for (const std::string& line : FinishStoppedCommits(run)) {
      run.report.Say(line);
      WritePipe(run.console, "|14");
      WritePlain(run.console, line + "\r\n");
    }
  } else if (RunLock::Held(run.host, InstallationLockDirectory(run))) {
    std::string note =
        "Another korva run is converting into this Telegard installation now: "
        "the dry run reads its files as they are before that run's commit.";
    run.report.Say(note);
    WritePipe(run.console, "|14" + note + "\r\n");
  }
  run.report.Say("Renegade version: " + std::string(run.extended_lines_per_file == 9
                                                        ? "10-31 (10-line descriptions)"
                                                        : "10-05 (5-line descriptions)"));

  // What the run will write, from CONFIG.TG as it is now (the first stage
  // loads it again for itself).
  run.telegard.LoadTelegardConfig();
  RunPlan plan = PlanRun(run);
  if (run.answers.take_defaults) {
    std::vector<std::string> unanswered = UnansweredFormats(run.answers, plan.message_bases);
    if (!unanswered.empty()) {
      std::string names;
      for (const std::string& base : unanswered) names += (names.empty() ? "" : ", ") + base;
      WritePipe(run.console, "|12Aborted - no format for the message area(s) ");
      WritePlain(run.console, names + ".\r\n\r\n");
      said.complaint = "--yes: no format for the message area(s) " + names +
                       "; give --messages FORMAT or --area-format BASE=FORMAT";
      said.ending =
          "The run was aborted in the set-up: " + said.complaint + ". Nothing was written.";
      return 2;
    }
  }
  RequireMappedDrives(run.host, plan);
  const DirectoryLocks written_directories = RequireRunCanGoAhead(run, plan, settings.dry_run);
  std::unique_ptr<StagedRun> staged;
  if (settings.dry_run) {
    scratch = std::make_unique<ScratchCopy>(run.host, plan, settings.keep_directory);
    run.report.Say("Dry run: the Telegard files are written into " + scratch->directory());
  } else {
    RemoveStaleStagedFiles(run, plan);
    staged = std::make_unique<StagedRun>(run, plan);
  }

  for (const Stage& stage : kConversionStages) {
    progress.where = "in the " + std::string(stage.name) + " stage";
    run.report.Begin(stage.name);
    auto started = std::chrono::steady_clock::now();
    WithOneWayOut([&] { stage.run(run); }, "the " + std::string(stage.name) + " stage");
    run.report.stages.back().seconds = Seconds(started);
  }
  WritePipe(run.console, "|10*DONE*|07\r\n\r\n");
  ClearWindow(run.console);

  if (staged) {
    const StagingVolume::Copies copies = staged->staging().copies();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", copies.seconds);
    run.report.Say("Staging: " + std::to_string(staged->staging().Entries().size()) +
                   " files written beside their places; " + std::to_string(copies.files) +
                   " changed in place were copied first, " + std::to_string(copies.bytes) +
                   " bytes (" + seconds + ").");
  }
  progress.where = "in the read-back, after every stage had run";
  int code = 0;
  std::string body;
  said.ending = scratch ? "The dry run finished." : "The run finished: every stage ran.";
  if (settings.read_back) {
    run.report.Begin("read-back");
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> problems = ReadBack(run);
    run.report.stages.back().seconds = Seconds(started);
    if (problems.empty()) {
      body = "Read-back: everything written reads back as it should.";
    } else {
      body = "Read-back found " + std::to_string(problems.size()) + " mismatch(es):";
      for (const std::string& p : problems) body += "\n  " + p;
      said.ending = "The run stopped: the read-back found " + std::to_string(problems.size()) +
                    " mismatch(es) (listed above)." +
                    (staged ? " Nothing of either installation was changed." : "");
      code = 1;
    }
    said.summary += body + "\n";
  }
  if (staged && code == 0) {
    progress.where = "in the commit, after the read-back had passed";
    run.report.Begin("commit");
    auto started = std::chrono::steady_clock::now();
    std::string folder = staged->Commit(!settings.no_backup, &progress.committing);
    progress.committing = false;
    run.report.stages.back().seconds = Seconds(started);
    for (const std::string& line : staged->lines()) run.report.Say(line);
    if (!folder.empty()) {
      said.summary += "The Telegard files as they were are in " + folder +
                      " (RESTORE.TXT says how to put them back).\n";
    }
    // Ctrl-C while the commit put the files in place waited for it to end.
    if (InterruptRequested()) {
      ClearInterrupt();
      said.summary += "Ctrl-C came while the commit put the files in place: it was finished.\n";
    }
  } else if (staged) {
    said.summary += "Nothing of either installation was changed.\n";
  }
  if (scratch) {
    std::string written = "The dry run would write:\n";
    for (const std::string& line : scratch->Written()) written += "  " + line + "\n";
    written += "Nothing of the Telegard installation was changed.\n";
    if (settings.keep_directory) {
      written += "The converted files are kept in " + scratch->directory() +
                 ", each under its host path.\n";
    }
    said.summary += written;
    body += "\n" + written;
  }
  std::vector<std::string> left = LeftOverBaseFiles(run);
  if (!left.empty()) {
    std::string list =
        "Left over from an earlier run in the other format (not written by this one):\n";
    for (const std::string& path : left) list += "  " + path + "\n";
    said.summary += list;
    body += (body.empty() ? "" : "\n") + list.substr(0, list.size() - 1);
  }
  if (!body.empty()) said.ending = body + "\n" + said.ending;
  said.summary = WithWarnings(run.report, said.summary, scratch != nullptr);
  return code;
}

}  // namespace

int RunConversion(Run& run, const RunSettings& settings, RunOutcome* outcome) {
  RunOutcome ignored;
  RunOutcome& said = outcome != nullptr ? *outcome : ignored;
  Progress progress;
  // The report is written on every ending, its last line saying where the
  // run stopped.
  auto report = [&](const std::string& ending) {
    if (settings.report_file && !WriteReport(*settings.report_file, run, ending)) {
      said.report_failed = true;
    }
  };
  try {
    int code = WithOneWayOut([&] { return Convert(run, settings, said, progress); }, "korva");
    report(said.ending);
    return code;
  } catch (const RuntimeError& error) {
    report("The run stopped " + progress.where + ": " + error.Report() + " (" + error.detail() +
           ")." + progress.Written());
    said.summary += progress.Written().substr(1) + "\n";
    throw;
  } catch (const InputEnded& ended) {
    report("The run stopped " + progress.where + ": " + ended.what() + "." + progress.Written());
    said.summary += progress.Written().substr(1) + "\n";
    throw;
  }
}

}  // namespace korva
