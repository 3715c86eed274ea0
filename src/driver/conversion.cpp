#include "driver/conversion.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

#include "console/pipe.h"
#include "convert/plan.h"
#include "convert/readback.h"
#include "convert/stages.h"
#include "driver/banner.h"
#include "driver/changed_since.h"
#include "driver/check.h"
#include "driver/display_files.h"
#include "driver/leftovers.h"
#include "driver/options.h"
#include "driver/phases.h"
#include "driver/preview_card.h"
#include "driver/safety.h"
#include "driver/setup.h"
#include "driver/staging.h"
#include "driver/warnings.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/interrupt.h"
#include "platform/host/text.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/signals.h"

namespace korva {

namespace {

// An argument as the shell would need it: quoted when it holds anything but
// letters, digits and the harmless punctuation of paths and options.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() &&
      argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "0123456789-_=+./:,@%") == std::string::npos) {
    return argument;
  }
  std::string quoted = "'";
  for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string DateText(const DateTime& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", date.year, date.month, date.day,
                date.hour, date.minute, date.second);
  return text;
}

// The report: korva's version, the date, the command line and every answer
// given, the Renegade version used and why; then what each stage read and
// wrote, the paths and drive mappings, the read-back's result and the time
// each stage took (the time waiting at a prompt left out); the time of
// each phase of the whole run; then the warnings. Its last line says how the run ended.
std::string ReportText(const Run& run, const RunSettings& settings, const DateTime& started,
                       const PhaseClock& phases, const std::string& ending) {
  std::ostringstream out;
  const std::string version = KorvaVersion();
  out << "korva conversion report\n\n";
  out << version.substr(0, version.find('\n')) << "\n";
  out << "Date: " << DateText(started) << "\n";
  out << "Command line: korva";
  for (const std::string& argument : settings.command_line) out << " " << Quoted(argument);
  out << "\n";
  if (!run.report.answers.empty()) {
    out << "Answers:\n";
    for (const RunReport::Answer& answer : run.report.answers) {
      out << "  " << answer.question << ": " << answer.answer << " (" << answer.how << ")\n";
    }
  }
  if (!run.report.renegade_version.empty()) {
    out << "Renegade version used: " << run.report.renegade_version << "\n";
  }
  out << "\n";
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
  out << "\n" << phases.Lines();
  WriteWarnings(out, run.report);
  out << "\n" << ending << "\n";
  return out.str();
}

// The report of --report, a file of the sysop's choosing, written through
// the run's volume as every file the run writes. False when it could not
// be written.
bool WriteReport(Volume& volume, const std::string& file_name, const std::string& text) {
  int fd = volume.Open(file_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  const bool written = WriteAll(volume, fd, text.data(), text.size(), 0) == 0;
  return volume.Close(fd) == 0 && written;
}

// The report as REPORT.TXT in the safety folder of a committed run, through
// the run's volume. False when it could not be written.
bool WriteSafetyReport(const Run& run, const std::string& host_folder, const std::string& text) {
  try {
    File file = File::Create(run.host, host_folder + "REPORT.TXT", 1);
    file.Write(text.data(), text.size());
    file.Close();
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

// The time a stage takes, less the time spent waiting at a prompt for a key.
class StageClock {
 public:
  explicit StageClock(const Console& console)
      : console_(console),
        started_(std::chrono::steady_clock::now()),
        waited_(console.waited_seconds()) {}
  double Seconds() const {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return std::max(0.0, elapsed - (console_.waited_seconds() - waited_));
  }

 private:
  const Console& console_;
  std::chrono::steady_clock::time_point started_;
  double waited_;
};

// Where the run is, for the report's last line when it stops there.
struct Progress {
  std::string where = "at the confirmation";
  bool committing = false;  // the commit has begun putting files in place
  // The safety folder of a finished commit, on the host, with a trailing
  // slash: the report is written there too.
  std::string safety_folder;

  // The commit has ended, its files put in place: what it did ("Commit: N
  // files put in place, ..."), for an ending that comes after it.
  std::string committed;

  std::string Written() const {
    if (!committed.empty()) {
      return " The commit had finished before that: " + committed.substr(committed.find(' ') + 1) +
             (safety_folder.empty() ? "." : " (RESTORE.SH there puts them back).");
    }
    return committing ? " The commit was stopped part way: run korva again to finish it, or "
                        "RESTORE.SH in the safety folder to undo it."
                      : " Nothing of either installation was changed.";
  }
};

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

// What the steps of a run share: the run and what it was told, and what
// each step finds that a later one needs. Its members go in the reverse of
// their order, the staged run first and the run lock last, whichever way
// the run ends.
struct Conversion {
  Conversion(Run& run_in, const RunSettings& settings_in, RunOutcome& said_in,
             Progress& progress_in, PhaseClock& phases_in)
      : run(run_in),
        settings(settings_in),
        said(said_in),
        progress(progress_in),
        phases(phases_in) {}

  Run& run;
  const RunSettings& settings;
  RunOutcome& said;
  Progress& progress;
  PhaseClock& phases;

  // The set-up's entry in the report, timed from the set-up to the staging.
  std::size_t set_up_stage = 0;
  std::optional<StageClock> set_up_clock;
  // Held to the end of the run. A dry run writes nothing to guard and is
  // not held up, but says when it rehearses over a run that is converting.
  std::optional<RunLock> lock;
  RunPlan plan;
  std::optional<DirectoryLocks> written_directories;
  // A dry run stages its files under a scratch directory, and discards or
  // keeps them there in place of the commit.
  std::optional<Rehearsal> rehearsal;
  std::unique_ptr<StagedRun> staged;
  // The lines of the read-back, the commit and the dry run that the last
  // screen shows and the report keeps.
  std::string body;
  // What the run did not write, and the other format's files of its bases
  // that --remove-leftovers takes out in its commit.
  LeftOvers left;
  std::vector<LeftOverFile> removed;
  std::string folder;  // the safety folder's DOS path, when the commit made one
  int code = 0;        // the exit code the run ends with
  PreviewCard card;    // the menu card, for the safety folder or --keep's directory
};

// The banner and the confirmation. The exit code when the sysop says N.
std::optional<int> BannerAndConfirmation(Conversion& c) {
  c.phases.Begin(Phase::kConfirmation);
  c.run.host.sharing.StartUp(c.run.host.settings.share_installed);
  ShowBanner(c.run.console);
  const bool proceed = ConfirmConversion(c.run.console, c.run.answers.proceed);
  c.run.report.Answered("Proceed with conversion?", proceed ? "Yes" : "No",
                        c.run.answers.proceed ? "given with --yes" : "typed at the prompt");
  if (!proceed) {
    c.said.ending = "The run was aborted at the confirmation: nothing was read or written.";
    return 0;
  }
  return std::nullopt;
}

// The installations found and their configurations read. The exit code
// when one is not there.
std::optional<int> SetUp(Conversion& c) {
  c.phases.Begin(Phase::kSetUp);
  c.progress.where = "in the set-up stage";
  c.run.report.Begin("set-up");
  c.set_up_stage = c.run.report.stages.size() - 1;
  c.set_up_clock.emplace(c.run.console);
  SetUpResult set_up = SetUpInstallations(c.run);
  if (!set_up.ok()) {
    c.said.complaint = set_up.complaint;
    c.said.ending =
        "The run was aborted in the set-up: " + set_up.complaint + ". Nothing was written.";
    return set_up.exit_code;
  }
  return std::nullopt;
}

// The run lock, and the commits of earlier runs that were stopped part way
// finished. The exit code when a signal came meanwhile or another program
// changed what the recovery would have put in place.
std::optional<int> LockAndRecovery(Conversion& c) {
  c.phases.Begin(Phase::kRecovery);
  Run& run = c.run;
  if (c.settings.dry_run) {
    if (RunLock::Held(run.host, InstallationLockDirectory(run))) {
      std::string note =
          "Another korva run is converting into this Telegard installation now: "
          "the dry run reads its files as they are before that run's commit.";
      run.report.Say(note);
      WritePipe(run.console, "|14" + note + "\r\n");
    }
    return std::nullopt;
  }
  c.lock = TakeInstallationLock(run);
  // A stopped commit may act only on the directories this run writes.
  run.telegard.LoadTelegardConfig();
  // What finishing an earlier run's stopped commit left as another program
  // changed it: the run then converts nothing, and ends 1.
  std::vector<std::string> recovery_undone;
  std::vector<std::string> recovered;
  {
    // Held off as in the commit: the earlier run's commit is finished
    // before any signal is acted on.
    const StopsHeld stops_held;
    recovered = FinishStoppedCommits(run, PlanRun(run), &recovery_undone);
  }
  for (const std::string& line : recovered) {
    run.report.Say(line);
    WritePipe(run.console, "|14");
    WritePlain(run.console, line + "\r\n");
  }
  for (const std::string& line : recovery_undone) run.report.Warn("the recovery left " + line);
  if (const int signal_number = recovered.empty() ? 0 : TakeInterrupt(); signal_number != 0) {
    const std::string came =
        SignalName(signal_number) +
        " came while korva finished the commit of an earlier run that was stopped part way: "
        "it was finished, and the run ended there";
    c.said.complaint = came;
    c.said.ending = "The run stopped in the set-up: " + came +
                    ". Nothing of this run's conversion was written.";
    return signal_number == SIGINT ? 255 : 128 + signal_number;
  }
  if (!recovery_undone.empty()) {
    // Another program is writing the installation: converting over its
    // files now would replace what it wrote.
    c.said.complaint = "finishing an earlier run's commit left " +
                       std::to_string(recovery_undone.size()) +
                       " file(s) as another program changed them; run korva again when it is done";
    c.said.ending = "The run stopped in the set-up: " + c.said.complaint +
                    ". The earlier run's commit was finished around them (listed above); this "
                    "run converted nothing.";
    return 1;
  }
  return std::nullopt;
}

// What the run will write, and the checks that it can: the drives mapped,
// nothing in the way, the files changed since the last conversion. The
// exit code when it cannot go ahead or the sysop will not replace them.
std::optional<int> PlanAndCheck(Conversion& c) {
  Run& run = c.run;
  // The set-up's last line, after what the recovery said.
  run.report.Say("Renegade version: " + std::string(run.extended_lines_per_file == 9
                                                        ? "10-31 (10-line descriptions)"
                                                        : "10-05 (5-line descriptions)"));
  c.phases.Begin(Phase::kPlan);
  // From CONFIG.TG as it is now (the first stage loads it again for itself).
  run.telegard.LoadTelegardConfig();
  c.plan = PlanRun(run);

  c.phases.Begin(Phase::kCheck);
  if (run.answers.take_defaults) {
    std::vector<std::string> unanswered = UnansweredFormats(run.answers, c.plan.message_bases);
    if (!unanswered.empty()) {
      std::string names;
      for (const std::string& base : unanswered) names += (names.empty() ? "" : ", ") + base;
      WritePipe(run.console, "|12Aborted - no format for the message area(s) ");
      WritePlain(run.console, names + ".\r\n\r\n");
      c.said.complaint = "--yes: no format for the message area(s) " + names +
                         "; give --messages FORMAT or --area-format BASE=FORMAT";
      c.said.ending =
          "The run was aborted in the set-up: " + c.said.complaint + ". Nothing was written.";
      return 2;
    }
  }
  RequireMappedDrives(run.host, c.plan);
  c.written_directories.emplace(RequireRunCanGoAhead(run, c.plan, c.settings.dry_run));
  // An installation converted before, and used since: asked before its
  // changed files are replaced.
  if (std::string refused; !ConfirmReplacingChanged(run, c.plan, c.settings.dry_run, refused)) {
    c.said.complaint = refused;
    c.said.ending = refused.empty() ? "The run was aborted before replacing files changed since "
                                      "the last conversion: nothing was written."
                                    : "The run was aborted in the set-up: " + refused +
                                          ". Nothing was written.";
    return refused.empty() ? 0 : 2;
  }
  return std::nullopt;
}

// The staging volume installed over the plan's files, then the stages in
// their order, each writing into staged files.
void Stages(Conversion& c) {
  Run& run = c.run;
  c.phases.Begin(Phase::kStaging);
  if (c.settings.dry_run) c.rehearsal = Rehearsal{c.settings.keep_directory};
  c.staged = std::make_unique<StagedRun>(run, c.plan, c.rehearsal);
  if (c.rehearsal) {
    run.report.Say("Dry run: the Telegard files are written into " + c.staged->scratch_directory());
  }
  run.report.stages[c.set_up_stage].seconds = c.set_up_clock->Seconds();

  c.phases.Begin(Phase::kStages);
  for (const Stage& stage : kConversionStages) {
    c.progress.where = "in the " + std::string(stage.name) + " stage";
    run.report.Begin(stage.name);
    const StageClock clock(run.console);
    WithOneWayOut([&] { stage.run(run); }, "the " + std::string(stage.name) + " stage");
    run.report.stages.back().seconds = clock.Seconds();
  }
  WritePipe(run.console, "|10*DONE*|07\r\n\r\n");
  ClearWindow(run.console);
  c.card = PreviewStage(run, c.settings);  // every converted text drawn both ways
}

// The read-back of the staged files (unless it is turned off): a mismatch
// ends the run 1 without its commit.
void ReadBackStep(Conversion& c) {
  Run& run = c.run;
  c.phases.Begin(Phase::kReadBack);
  c.progress.where = "in the read-back, after every stage had run";
  c.said.ending = c.rehearsal ? "The dry run finished." : "The run finished: every stage ran.";
  if (!c.settings.read_back) return;
  run.report.Begin("read-back");
  // What the read-back reads: the staged files.
  {
    const StagingVolume::Copies copies = c.staged->staging().copies();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", copies.seconds);
    run.report.Say("Staging: " + std::to_string(c.staged->staging().EntryCount()) +
                   (c.rehearsal ? " files written into the scratch directory; "
                                : " files written beside their places; ") +
                   std::to_string(copies.files) + " changed in place were copied first, " +
                   std::to_string(copies.bytes) + " bytes (" + seconds + ").");
  }
  const StageClock clock(run.console);
  std::vector<std::string> problems = ReadBack(run);
  run.report.stages.back().seconds = clock.Seconds();
  if (problems.empty()) {
    c.body = "Read-back: everything written reads back as it should.";
    return;
  }
  c.body = "Read-back found " + std::to_string(problems.size()) + " mismatch(es):";
  for (const std::string& p : problems) c.body += "\n  " + p;
  c.said.ending = "The run stopped: the read-back found " + std::to_string(problems.size()) +
                  " mismatch(es) (listed above)." +
                  (c.rehearsal ? "" : " Nothing of either installation was changed.");
  c.code = 1;
}

// What the run did not write, looked for after the stages and before the
// commit, which a --remove-leftovers run removes the other format's files
// in (through the staging volume).
void LeftOversStep(Conversion& c) {
  c.phases.Begin(Phase::kLeftOvers);
  c.left = FindLeftOvers(c.run, c.plan);
  c.plan = RunPlan();  // nothing after it needs the plan: its memory goes to the commit
  if (c.code != 0 || !c.settings.remove_leftovers) return;
  for (const LeftOverFile& file : c.left.other_format) {
    if (file.host_path.empty() || c.rehearsal) continue;
    if (int result = c.run.host.volume().Remove(file.host_path); result != 0 && result != -ENOENT) {
      RaiseRuntimeError(DosErrorFromErrno(-result), "removing " + file.host_path);
    }
  }
  c.removed = std::move(c.left.other_format);
  c.left.other_format.clear();
}

// The commit of a run whose read-back passed; a dry run's files are
// discarded (or kept) when its staged run goes, at the end of the run.
void CommitOrDiscard(Conversion& c) {
  LeftOversStep(c);
  if (c.rehearsal || c.code != 0) return;
  Run& run = c.run;
  Progress& progress = c.progress;
  c.phases.Begin(Phase::kCommit);
  progress.where = "in the commit, after the read-back had passed";
  run.report.Begin("commit");
  const StageClock clock(run.console);
  {
    // Ctrl-Z waits for the commit's end: a run stopped in it would keep a
    // BBS out of the files not yet put in place, the installation half
    // converted.
    const StopsHeld stops_held;
    c.folder = c.staged->Commit(!c.settings.no_backup, &progress.committing, c.settings.unsafe_io);
  }
  progress.committing = false;
  progress.where = "after the commit";
  progress.committed = "Commit: the files put in place";
  for (const std::string& line : c.staged->lines()) {
    if (line.starts_with("Commit: ")) progress.committed = line;
  }
  if (!c.folder.empty()) {
    if (auto host_folder = ResolveDosPath(run.host, c.folder)) {
      progress.safety_folder = *host_folder;
      if (progress.safety_folder.back() != '/') progress.safety_folder += '/';
      LeavePreviewCard(run, progress.safety_folder, c.folder, c.card);
    }
  }
  run.report.stages.back().seconds = clock.Seconds();
  for (const std::string& line : c.staged->lines()) run.report.Say(line);
  if (c.staged->undone().empty()) return;
  // Another program's file is never lost: what it changed in the commit's
  // window is left as it is, said, and the run does not end 0.
  std::string list =
      "Left as another program changed them during the commit (not "
      "converted; run korva again when it is done):";
  for (const std::string& line : c.staged->undone()) {
    run.report.Warn("the commit left " + line);
    list += "\n  " + line;
  }
  c.body += (c.body.empty() ? "" : "\n") + list;
  c.said.summary += list + "\n";
  c.said.ending = "The run finished, but the commit left " +
                  std::to_string(c.staged->undone().size()) +
                  " file(s) as another program changed them (listed above).";
  c.code = 1;
}

// After a commit: where the old files are, and a signal that came while it
// put the files in place (which waited for it to end). Ctrl-C then lets the
// run end as it would have; any other ends it with the signal's exit code.
void SayCommitEnded(Conversion& c, RunEnding& ending) {
  if (!c.folder.empty()) {
    ending.after += EndingLine("The Telegard files as they were are in " + c.folder +
                               " (RESTORE.TXT says how to put them back).");
  }
  if (const int signal_number = TakeInterrupt(); signal_number != 0) {
    const std::string came = SignalName(signal_number) +
                             " came while the commit put the files in place: it was finished";
    if (signal_number == SIGINT) {
      ending.after += came + ".\n";
    } else {
      ending.after += came + ", and the run ended there.\n";
      c.said.complaint = came + ", and the run ended there";
      c.said.ending += " " + came + ", and the run ended there.";
      c.code = 128 + signal_number;
    }
  }
}

// What a dry run wrote: the list goes above its summary, or, when it is
// long and there is a report, into the report alone.
void SayRehearsed(Conversion& c, RunEnding& ending) {
  const std::vector<std::string> written = c.staged->Rehearsed();
  std::string list = "The dry run would write:\n";
  for (const std::string& line : written) list += "  " + line + "\n";
  if (written.size() <= kLongestListShown || ending.report_place.empty()) {
    ending.before += list;
  } else {
    ending.after += EndingLine("The dry run would write " + std::to_string(written.size()) +
                               " files (listed in " + ending.report_place + ").");
  }
  std::string unchanged = "Nothing of the Telegard installation was changed.\n";
  if (c.settings.keep_directory) {
    unchanged += "The converted files are kept in " + c.staged->scratch_directory() +
                 ", each under its drive letter and DOS path.\n";
    std::string kept = c.staged->scratch_directory();
    if (kept.back() != '/') kept += '/';
    // The page is none of the staged files: it is written once the run's
    // own volume is back, which the end of the staged run gives it.
    c.staged.reset();
    LeavePreviewCard(c.run, kept, kept, c.card);
  }
  ending.after += unchanged;
  c.body += (c.body.empty() ? "" : "\n") + list + unchanged;
}

// The run's last screen and the report's last lines. Returns the exit code.
int Ending(Conversion& c) {
  c.phases.Begin(Phase::kEnding);
  const RunSettings& settings = c.settings;
  RunEnding ending;
  ending.dry_run = c.rehearsal.has_value();
  // Where the report is kept, for the lists the last screen leaves to it;
  // none: the screen lists them.
  ending.report_place = settings.report_file ? "the report " + *settings.report_file
                        : !c.folder.empty()  ? "the report " + c.folder + "REPORT.TXT"
                                             : "";
  if (!c.body.empty()) ending.after += c.body + "\n";
  if (!c.progress.committed.empty()) {
    SayCommitEnded(c, ending);
  } else if (!c.rehearsal) {
    ending.after += "Nothing of either installation was changed.\n";
  }
  if (c.rehearsal) SayRehearsed(c, ending);
  ending.spare_warning = c.card.warning;  // the last screen may leave it to the report
  TellOfDisplayFiles(c.run, ending, c.body);
  const LeftOverLines lines = LeftOverEnding(c.left, c.removed, !settings.no_backup,
                                             c.rehearsal.has_value(), ending.report_place);
  ending.before += lines.above;
  ending.after += lines.screen;
  if (!lines.report.empty()) c.body += (c.body.empty() ? "" : "\n") + lines.report;
  if (!c.body.empty()) {
    if (c.body.back() == '\n') c.body.pop_back();
    c.said.ending = c.body + "\n" + c.said.ending;
  }
  c.said.summary += EndingText(c.run.report, ending);
  return c.code;
}

// The run from the confirmation to its end, step by step; returns the exit
// code and leaves how it ended in said.ending.
int Convert(Run& run, const RunSettings& settings, RunOutcome& said, Progress& progress,
            PhaseClock& phases) {
  Conversion c(run, settings, said, progress, phases);
  // What follows the last step, the staged run and the lock going (a dry
  // run's files discarded), is the rest: this goes before them.
  struct RestAfter {
    PhaseClock& phases;
    ~RestAfter() { phases.Begin(Phase::kRest); }
  } const rest{phases};
  if (auto code = BannerAndConfirmation(c)) return *code;
  if (auto code = SetUp(c)) return *code;
  if (auto code = LockAndRecovery(c)) return *code;
  if (auto code = PlanAndCheck(c)) return *code;
  Stages(c);
  ReadBackStep(c);
  CommitOrDiscard(c);
  return Ending(c);
}

}  // namespace

int RunConversion(Run& run, const RunSettings& settings, RunOutcome* outcome) {
  RunOutcome ignored;
  RunOutcome& said = outcome != nullptr ? *outcome : ignored;
  Progress progress;
  PhaseClock phases(run.console, settings.started.value_or(PhaseClock::Clock::now()));
  const DateTime started = run.host.Now();
  // The report is written on every ending, its last line saying where the
  // run stopped; a run whose commit finished writes it into its safety
  // folder too.
  auto report = [&](const std::string& ending) {
    const std::string text = ReportText(run, settings, started, phases, ending);
    if (settings.report_file && !WriteReport(run.host.volume(), *settings.report_file, text)) {
      said.report_failed = true;
    }
    if (!progress.safety_folder.empty() && !WriteSafetyReport(run, progress.safety_folder, text)) {
      said.complaint = "the report could not be written into the safety folder " +
                       progress.safety_folder + "REPORT.TXT";
    }
  };
  try {
    int code =
        WithOneWayOut([&] { return Convert(run, settings, said, progress, phases); }, "korva");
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
