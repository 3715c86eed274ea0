#include "driver/program.h"

#include <cstdio>

#include "console/program.h"
#include "driver/check.h"
#include "driver/conversion.h"
#include "driver/options.h"
#include "platform/error.h"
#include "platform/keyboard.h"
#include "platform/probe.h"

namespace korva {

namespace {

void ApplyAnswers(const Options& options, Answers& answers) {
  answers.proceed = options.yes;
  answers.take_defaults = options.yes;
  // Constructed in place, not assigned: the answers of a new run are empty
  // (and g++ 12 at -O3 then sees no string it takes for uninitialized).
  if (options.renegade) answers.renegade_path.emplace(*options.renegade);
  if (options.telegard) answers.telegard_path.emplace(*options.telegard);
  answers.extended_lines = options.extended_lines;
  answers.all_areas_format = options.messages;
  answers.area_formats = options.area_formats;
}

}  // namespace

int KorvaMain(const std::vector<std::string>& arguments, HostSettings host_settings,
              Volume& volume) {
  ParsedOptions parsed = ParseOptions(arguments);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "korva: %s\nTry 'korva --help'.\n", parsed.error.c_str());
    return 2;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(KorvaUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", KorvaVersion().c_str());
    return 0;
  }
  for (const auto& [letter, directory] : options.drives) host_settings.MapDrive(letter, directory);
  if (options.check) {
    ScriptedKeyboard no_keys;
    Console console(no_keys);
    Run run(console, host_settings, volume);
    ApplyAnswers(options, run.answers);
    try {
      CheckResult result = CheckInstallations(run);
      std::fputs(result.table.c_str(), stdout);
      return result.problems == 0 ? 0 : 1;
    } catch (const RuntimeError& error) {
      std::printf("%s\nkorva: %s\nThe run cannot go ahead.\n", error.Report().c_str(),
                  error.detail().c_str());
      return error.code();
    }
  }
  if (options.report_file) {
    // Checked before anything is read: a run whose report cannot be written
    // would not do all it was asked.
    std::string why;
    if (!HostFileWritable(volume, *options.report_file, &why)) {
      std::fprintf(stderr, "korva: --report: cannot write %s\n", why.c_str());
      return 2;
    }
  }
  RunSettings settings;
  settings.dry_run = options.dry_run;
  settings.no_backup = options.no_backup;
  settings.report_file = options.report_file;
  RunOutcome outcome;
  int code = RunOnTerminal("korva", PipeDialect::kKorva, [&](Console& console) {
    Run run(console, host_settings, volume);
    ApplyAnswers(options, run.answers);
    return RunConversion(run, settings, &outcome);
  });
  std::fputs(outcome.summary.c_str(), stdout);
  std::fflush(stdout);
  if (!outcome.complaint.empty()) std::fprintf(stderr, "korva: %s\n", outcome.complaint.c_str());
  if (outcome.report_failed) {
    std::fprintf(stderr, "korva: the report %s could not be written\n",
                 options.report_file->c_str());
    if (code == 0) code = 2;
  }
  return code;
}

}  // namespace korva
