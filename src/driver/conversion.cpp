#include "driver/conversion.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "console/pipe.h"
#include "convert/plan.h"
#include "convert/readback.h"
#include "convert/stages.h"
#include "driver/banner.h"
#include "driver/safety.h"
#include "driver/setup.h"
#include "platform/dospath.h"
#include "platform/error.h"
#include "platform/file.h"

namespace korva {

namespace {

// The report of --report: what each stage read and wrote, the paths and
// drive mappings, the read-back's result and the time each stage took.
void WriteReport(const std::string& file_name, const Run& run, const std::string& ending) {
  std::ofstream out(file_name, std::ios::trunc);
  out << "korva conversion report\n\n";
  out << "Renegade installation: " << run.renegade_path << "\n";
  out << "Telegard installation: " << run.telegard_path << "\n";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (auto mapped = DriveMapping(letter)) out << "Drive " << letter << ": " << *mapped << "\n";
  }
  for (const StageReport& stage : run.report.stages) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", stage.seconds);
    out << "\n" << stage.name << " (" << seconds << ")\n";
    for (const std::string& line : stage.lines) out << "  " << line << "\n";
  }
  out << "\n" << ending << "\n";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int RunConversion(Run& run, const RunSettings& settings, RunOutcome* outcome) {
  RunOutcome ignored;
  RunOutcome& said = outcome != nullptr ? *outcome : ignored;
  run.sharing.StartUp();
  ShowBanner(run.console);
  if (!ConfirmConversion(run.console, run.answers.proceed)) return 0;
  run.report.Begin("set-up");
  // A run-time error from here on is said in the report too: in the set-up
  // (a short record, the safety copy on a full disk) or in a stage.
  std::string stage_name = "set-up";
  std::unique_ptr<ScratchCopy> scratch;
  try {
    if (!SetUpInstallations(run)) return 0;
    run.report.Say("Renegade version: " + std::string(run.extended_lines_per_file == 9
                                                          ? "10-31 (10-line descriptions)"
                                                          : "10-05 (5-line descriptions)"));

    // What the run will write, from CONFIG.TG as it is now (the first stage
    // loads it again for itself).
    run.telegard.LoadTelegardConfig();
    RunPlan plan = PlanRun(run);
    if (settings.dry_run) {
      scratch = std::make_unique<ScratchCopy>(plan);
      run.report.Say("Dry run: the Telegard files are written into " + scratch->directory());
    } else if (!settings.no_backup) {
      std::string folder = MakeSafetyCopy(run, plan);
      run.report.Say("Safety copy of the Telegard files: " + folder);
      WritePipe(run.console, "|07Safety copy of the Telegard files: |15" + folder + "\r\n");
      said.summary += "The Telegard files as they were are in " + folder +
                      " (RESTORE.TXT says how to put them back).\n";
    }

    for (const Stage& stage : kConversionStages) {
      stage_name = stage.name;
      run.report.Begin(stage.name);
      auto started = std::chrono::steady_clock::now();
      stage.run(run);
      run.report.stages.back().seconds = Seconds(started);
    }
  } catch (const RuntimeError& error) {
    if (settings.report_file) {
      WriteReport(*settings.report_file, run,
                  "The run stopped in the " + stage_name + " stage: " + error.Report() + " (" +
                      error.detail() + ")." +
                      (stage_name == "set-up" ? " No Telegard file had been converted yet."
                                              : " The files listed above had been written."));
    }
    throw;
  }
  WritePipe(run.console, "|10*DONE*|07\r\n\r\n");
  ClearWindow(run.console);

  int code = 0;
  std::string ending;
  if (settings.read_back) {
    std::vector<std::string> problems = ReadBack(run);
    if (problems.empty()) {
      ending = "Read-back: everything written reads back as it should.";
    } else {
      ending = "Read-back found " + std::to_string(problems.size()) + " mismatch(es):";
      for (const std::string& p : problems) ending += "\n  " + p;
      code = 1;
    }
    said.summary += ending + "\n";
  }
  if (scratch) {
    std::string written = "The dry run would write:\n";
    for (const std::string& line : scratch->Written()) written += "  " + line + "\n";
    written += "Nothing of the Telegard installation was changed.\n";
    said.summary += written;
    ending += "\n" + written;
  }
  if (settings.report_file) WriteReport(*settings.report_file, run, ending);
  return code;
}

}  // namespace korva
