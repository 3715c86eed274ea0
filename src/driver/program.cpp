/*
 * Takes korva from its arguments to its exit code. KorvaMain parses the command line and then
 * serves the first of help, version, restore, prune and check that was asked for, each of which
 * returns without starting a conversion. Otherwise it vets the report, the keep directory and the
 * log, and only then hands the terminal to RunConversion. The outcome comes back through a local
 * record, which is printed once the terminal run is over.
 */
#include "driver/program.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/program.h"
#include "driver/check.h"
#include "driver/conversion.h"
#include "driver/options.h"
#include "driver/prune.h"
#include "driver/setup.h"
#include "driver/staging.h"
#include "platform/host/error.h"
#include "platform/host/fileops.h"
#include "platform/host/interrupt.h"
#include "platform/host/probe.h"
#include "platform/host/text.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/signals.h"

namespace korva {

namespace {

// Carries the options over into the answers of one Run. What was not given stays empty, and --yes
// sets two answers at once. Each Run built below starts without answers, so this has to be called
// for each one that needs them.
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
  answers.replace_changed = options.replace_changed;
}

}  // namespace

int KorvaMain(const std::vector<std::string>& arguments, HostSettings host_settings,
              Volume& volume) {
  // Read before the arguments are parsed, so that the time handed to the conversion includes the
  // parsing and the checks below.
  const auto started = std::chrono::steady_clock::now();
  ParsedOptions parsed = ParseOptions(arguments);
  // Comes before help and version, so "--help --bogus" is an error with exit code 2.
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
    std::fputs(KorvaVersion().c_str(), stdout);
    return 0;
  }
  // Has to happen before the first Host or Run is made, since they are built from these settings.
  // The settings are this function's own copy, so the caller's stay as they were.
  for (const auto& [letter, directory] : options.drives) host_settings.MapDrive(letter, directory);
  if (options.restore_folder) {
    const Host host(host_settings, volume);
    std::string said;
    // Ctrl-C, Ctrl-Z, SIGTERM, SIGHUP and SIGQUIT wait for the files to be
    // put back, as they wait for the commit: a put-back stopped half way
    // would leave the installation mixed.
    InstallInterruptHandlers();
    int code;
    try {
      // Lives only to the end of the try block, which an error also leaves, so it is gone before
      // TakeInterrupt is asked below.
      const StopsHeld stops_held;
      code = RestoreSafetyFolder(host, AbsoluteHostPath(*options.restore_folder), said);
      std::fprintf(code == 0 ? stdout : stderr, "%s%s\n",
                   code == 0 ? "" : "korva: --restore: ", said.c_str());
    } catch (const RuntimeError& error) {
      // Stopped part way: running it again finishes it.
      std::fprintf(stderr,
                   "%s\nkorva: --restore: %s\nThe files were put back only in part: run korva "
                   "--restore again to finish.\n",
                   error.Report().c_str(), error.detail().c_str());
      code = error.code();
    }
    if (const int signal_number = TakeInterrupt(); signal_number != 0) {
      std::fprintf(stderr,
                   "korva: --restore: %s came while it ran; it %s, and korva ended there.\n",
                   SignalName(signal_number).c_str(),
                   code == 0 ? "was finished first" : "ended as said above");
      // A signal decides the exit code even when the files were all put back: SIGTERM, number 15,
      // gives 143 by the shells' convention of 128 plus the number, while SIGINT gives 255.
      return signal_number == SIGINT ? 255 : 128 + signal_number;
    }
    return code;
  }
  if (options.prune_safety_folders) {
    // A Run needs a console, and a console needs a keyboard. The pruning itself is handed stdin
    // and stdout.
    ScriptedKeyboard no_keys;
    Console console(no_keys);
    Run run(console, host_settings, volume);
    // A directory given with --telegard goes before a located one. The backslash is added at once
    // because the file name is appended directly to this path below.
    const std::string telegard = AddBackslash(
        options.telegard ? *options.telegard
                         : LocateInstallation(run.host, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG"));
    SetUpResult missing = MissingInstallation(run.host, telegard + "CONFIG.TG");
    if (!missing.ok()) {
      std::fprintf(stderr, "korva: --prune-safety-folders: %s\n", missing.complaint.c_str());
      return missing.exit_code;
    }
    run.telegard_path = telegard;
    try {
      return PruneSafetyFolders(run, *options.prune_safety_folders, options.yes, stdin, stdout);
    } catch (const RuntimeError& error) {
      std::printf("%s\nkorva: %s\n", error.Report().c_str(), error.detail().c_str());
      return error.code();
    }
  }
  if (options.check) {
    ScriptedKeyboard no_keys;
    Console console(no_keys);
    Run run(console, host_settings, volume);
    ApplyAnswers(options, run.answers);
    try {
      CheckResult result = CheckInstallations(run);
      std::fputs(result.table.c_str(), stdout);
      // Problems found give 1, whatever their number; an error that stops the check gives its own
      // code instead.
      return result.problems == 0 ? 0 : 1;
    } catch (const RuntimeError& error) {
      std::printf("%s\nkorva: %s\nThe run cannot go ahead.\n", error.Report().c_str(),
                  error.detail().c_str());
      return error.code();
    }
  }
  // This Run serves only the vetting and is gone at the end of the block; the conversion builds
  // its own.
  if (options.report_file || !options.area_formats.empty() || options.keep_directory) {
    // What the run could not do as asked, before it reads anything.
    ScriptedKeyboard no_keys;
    Console console(no_keys);
    Run run(console, host_settings, volume);
    ApplyAnswers(options, run.answers);
    if (auto refused = RefusedCommandLine(run, options.report_file, options.keep_directory)) {
      std::fprintf(stderr, "korva: %s\n", refused->c_str());
      return 2;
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
  if (options.keep_directory) {
    // Said before anything is read: a dry run's files among others' would
    // be mistaken for its result.
    const Host host(host_settings, volume);
    if (auto refused = KeepDirectoryRefused(host, *options.keep_directory)) {
      std::fprintf(stderr, "korva: %s\n", refused->c_str());
      return 2;
    }
  }
  // The plain-text log of --log, written through the run's volume.
  int log_fd = -1;
  std::int64_t log_written = 0;
  TerminalSettings terminal_settings;
  if (options.log_file) {
    std::string why;
    if (!HostFileWritable(volume, *options.log_file, &why)) {
      std::fprintf(stderr, "korva: --log: cannot write %s\n", why.c_str());
      return 2;
    }
    log_fd = volume.Open(*options.log_file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // A failed Open returns the errno value negated, so the sign is turned again for
    // std::strerror.
    if (log_fd < 0) {
      std::fprintf(stderr, "korva: --log: cannot write %s: %s\n", options.log_file->c_str(),
                   std::strerror(-log_fd));
      return 2;
    }
    // log_written is the offset for the next write and moves only after a full one: after 100
    // bytes, the next piece goes in at 100. The function holds references to locals, so it must
    // not be called after KorvaMain returns.
    terminal_settings.log = [&](std::string_view bytes) {
      if (WriteAll(volume, log_fd, bytes.data(), bytes.size(), log_written) != 0) return false;
      log_written += static_cast<std::int64_t>(bytes.size());
      return true;
    };
  }
  RunSettings settings;
  settings.dry_run = options.dry_run;
  settings.no_backup = options.no_backup;
  settings.remove_leftovers = options.remove_leftovers;
  settings.unsafe_io = options.unsafe_io;
  settings.keep_directory = options.keep_directory;
  settings.report_file = options.report_file;
  settings.command_line = arguments;
  settings.started = started;
  RunOutcome outcome;
  // Looks at the outcome when it is called, not here, where the conversion has not run yet.
  terminal_settings.ending = [&] { return outcome.summary; };
  // The Run is made inside the callback because its console exists only there.
  int code = RunOnTerminal(
      "korva", PipeDialect::kKorva,
      [&](Console& console) {
        Run run(console, host_settings, volume);
        ApplyAnswers(options, run.answers);
        return RunConversion(run, settings, &outcome);
      },
      terminal_settings);
  // Closed only after the terminal run, which writes to it through the log function. A failed
  // close is reported, and turns the code into 2, only when the run itself ended with 0, so that
  // it does not hide the run's own code.
  if (log_fd >= 0 && volume.Close(log_fd) != 0 && code == 0) {
    std::fprintf(stderr, "korva: the log %s could not be written\n", options.log_file->c_str());
    code = 2;
  }
  // Flushed before the complaints go to stderr, so that the summary stands first when both streams
  // lead to the same place.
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
