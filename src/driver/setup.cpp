#include "driver/setup.h"

#include "console/editline.h"
#include "console/pipe.h"
#include "convert/plan.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/environment.h"
#include "platform/host/error.h"
#include "platform/host/probe.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// Limits typed paths only; a command-line answer never passes through the field. A space and a
// forward slash are not accepted.
constexpr std::string_view kPathCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890~!@#$%^&()-_{}.?*:\\";

// One of the two path prompts; the answer, and how it was given, goes into
// the report's list of answers under `question`. Typed on a terminal, a path
// whose `marker_file` cannot be found is refused at once: what is missing is
// said under the prompt, and the prompt asks again with the path as typed.
// Keys from a pipe or a file and the options are not asked again; the set-up
// says what is missing once the questions are answered.
std::string AskPath(Run& run, std::string_view prompt, std::string_view question,
                    std::string_view option, const std::string& initial,
                    std::string_view marker_file) {
  Console& console = run.console;
  WritePipe(console, prompt);
  std::optional<std::string> answer =
      option == "--renegade" ? run.answers.renegade_path : run.answers.telegard_path;
  std::string how = "given with " + std::string(option);
  if (!answer && run.answers.take_defaults) {
    answer = initial;
    how = "taken by --yes: the located directory";
  }
  if (answer) {
    // Answered on the command line: shown in the field's colour, not asked.
    std::string path = CapText(InstallationPath(*answer));
    WritePlain(console, path);
    run.report.Answered(std::string(question), path, how);
    return path;
  }
  EditLineField field;
  field.allowed = kPathCharacters;
  field.max_length = 60;
  field.field_attribute = 11;
  field.initial_attribute = 11;
  field.fill_char = ' ';
  field.masked = false;
  field.upper_case = true;
  // Tab completes a directory's name, as the host lists them.
  field.complete = [&run](std::string_view typed) {
    return DirectoriesStartingWith(run.host, typed);
  };
  std::string offered = initial;
  std::string path;
  for (;;) {
    field.column = console.screen().WhereX();
    field.row = console.screen().WhereY();
    path = EditLine(console, offered, field);
    if (!console.KeysTyped()) break;
    const SetUpResult missing =
        MissingInstallation(run.host, AddBackslash(path) + std::string(marker_file));
    if (missing.ok()) break;
    WritePipe(console, "\r\n|12");
    WritePlain(console, missing.reason + ".\r\n");
    WritePipe(console, prompt);
    offered = path;
  }
  run.report.Answered(std::string(question), path,
                      UpperCase(path) == UpperCase(initial)
                          ? "the located directory, kept at the prompt"
                          : "typed at the prompt (it offered " + initial + ")");
  return path;
}

// Which versions EXTENDED.DAT fits, read before RENEGADE.DAT is loaded for
// the run (from the Renegade path as answered); nothing when it cannot be
// read yet (the set-up says why further on).
std::optional<VersionFit> FitOfAnsweredBoard(Run& run) {
  // The path is still as answered, perhaps without its final backslash; the set-up adds that to
  // the Run only after the version is chosen.
  const std::string marker = AddBackslash(run.renegade_path) + "RENEGADE.DAT";
  if (ProbePath(run.host, marker).kind != PathProbe::kFile) return std::nullopt;
  try {
    // Read into a local record, so that a failed or partial read leaves the Run's own
    // configuration untouched.
    RenegadeConfig config;
    File file = File::OpenRead(run.host, marker, RenegadeConfig::kSize);
    file.Read(config.data(), 1);
    file.Close();
    VersionFit fit = FitRenegadeVersions(run.host, config);
    // An unknown fit becomes nothing here, so a caller that holds a value can rely on it being
    // known.
    if (!fit.known) return std::nullopt;
    return fit;
  } catch (const RuntimeError&) {
    // The fit is only advice for the version prompt, so a failure to read it must not end the run.
    return std::nullopt;
  }
}

void ChooseVersion(Run& run) {
  const std::optional<VersionFit> fit = FitOfAnsweredBoard(run);
  WritePipe(run.console,
            "|07Which version of Renegade are you running?  If you do not select the proper\r\n"
            "|07version number, the file area conversion may not work properly.  Warning:\r\n"
            "|07using this with versions later than the ones listed may result in the\r\n"
            "|07conversion not being made properly.\r\n\r\n"
            "|03(|111|03) Version 10-05 Exp or earlier (5-line descriptions)\r\n"
            "|03(|112|03) Version 10-31 Exp           (10-line descriptions)\r\n\r\n");
  if (fit && fit->only()) {
    WritePipe(run.console, "|03EXTENDED.DAT fits version |11" + fit->Said() + "|03.\r\n\r\n");
  }
  // When EXTENDED.DAT fits one version only, that one is offered and taken
  // by Enter (and by --yes): 10-05 would cut 10-line descriptions short.
  const char fitting = fit && fit->only() == 9 ? '2' : '1';
  WritePipe(run.console,
            fitting == '2' ? "|12Selection? [10-31]: |15" : "|12Selection? [10-05]: |15");
  std::string how;
  char key = '\0';
  if (run.answers.extended_lines) {
    key = *run.answers.extended_lines == 9 ? '2' : '1';
    how = "given with --renegade-version";
  } else if (run.answers.take_defaults) {
    key = fitting;
    how = fit && fit->only() ? "taken by --yes, because EXTENDED.DAT fits it"
          : fit              ? "taken by --yes: the default, as EXTENDED.DAT fits " + fit->Said()
                : "taken by --yes: the default, as there is no EXTENDED.DAT to tell by";
  }
  while (key != kEnter && key != '1' && key != '2') {
    key = UpperChar(run.console.ReadKey());
    if (key == '\0') run.console.ReadKey();  // a two-part key is ignored whole
    how = key != kEnter    ? "typed at the prompt"
          : fitting == '2' ? "the prompt's default, the version EXTENDED.DAT fits, taken with Enter"
                           : "the prompt's default, taken with Enter";
  }
  if (key == kEnter) key = fitting;
  if (key == '2') {
    WritePipe(run.console, "10-31\r\n");
    run.extended_lines_per_file = 9;
  } else {
    WritePipe(run.console, "10-05\r\n");
    run.extended_lines_per_file = 4;
  }
  const std::string chosen = run.extended_lines_per_file == 9 ? "10-31" : "10-05";
  run.report.Answered("Renegade version", chosen, how);
  run.report.renegade_version = chosen +
                                (run.extended_lines_per_file == 9 ? " (10-line descriptions), "
                                                                  : " (5-line descriptions), ") +
                                how;
  // "fits 10-31, not 10-05", or "fits neither 10-05 nor 10-31, and 10-05
  // was taken".
  const std::string misfit =
      "fits " + fit.value_or(VersionFit{}).Said() +
      (fit && fit->only() ? ", not " + chosen : ", and " + chosen + " was taken");
  if (fit && !fit->fits(run.extended_lines_per_file)) {
    run.report.renegade_version += "; EXTENDED.DAT " + misfit;
  }
  if (fit && !fit->fits(run.extended_lines_per_file)) {
    // A warning of the run: the last screen, the log and the report list it.
    const std::string said = "EXTENDED.DAT (" + std::to_string(fit->lines) + " lines) " + misfit +
                             " (" + how + "): the extended descriptions may be converted wrong.";
    WritePipe(run.console, "|14");
    WritePlain(run.console, said + "\r\n");
    run.report.Warn("Renegade version: " + said);
  } else if (fit) {
    run.report.Say("Renegade version: EXTENDED.DAT (" + std::to_string(fit->lines) +
                   " lines) fits " + fit->Said() + ".");
  }
  WritePipe(run.console, "\r\n");
}

}  // namespace

std::string LocateInstallation(const Host& host, std::initializer_list<std::string_view> variables,
                               std::string_view marker_file) {
  for (std::string_view variable : variables) {
    std::string candidate = AddBackslash(host.settings.Variable(variable));
    if (FileExists(host, candidate + std::string(marker_file))) return candidate;
  }
  // The board's directory, where a sysop starts the program; the program's
  // own only when the current one cannot be used.
  if (!host.settings.current_directory.empty()) return host.settings.current_directory;
  return ProgramDirectory();
}

std::string InstallationPath(std::string_view given) {
  return HasDriveLetter(given) ? UpperCase(given) : std::string(given);
}

SetUpResult MissingInstallation(const Host& host, const std::string& dos_path) {
  SetUpResult result;
  // The default result has exit code 0 and so means success. The probe below is needed only to
  // explain a failure.
  if (FileExists(host, dos_path)) return result;
  const PathProbe probe = ProbePath(host, dos_path);
  switch (probe.kind) {
    case PathProbe::kUnmappedDrive: {
      const std::string drive(1, UpperChar(dos_path[0]));
      result.exit_code = kInvalidDrive;
      result.reason = dos_path + " is on drive " + drive + ":, an invalid drive";
      result.complaint = dos_path + ": invalid drive " + drive + ": (map it with --drive " + drive +
                         "=DIR or KORVA_DRIVE_" + drive + "=DIR)";
      return result;
    }
    case PathProbe::kNoDirectory:
      result.exit_code = kPathNotFound;
      // Two cases share code 3. A host path that is too long is told apart, since saying that the
      // directory does not exist would mislead.
      if (probe.too_long) {
        result.reason = dos_path + " cannot be looked for";
        result.complaint = result.reason + ": its host path " + probe.host_path + " (" +
                           std::to_string(probe.host_path.size()) +
                           " characters) is longer than this host takes, or holds a name that is";
        return result;
      }
      result.reason = dos_path + " does not exist";
      result.complaint = result.reason + ": there is no directory " + probe.host_directory;
      return result;
    case PathProbe::kOther:
      result.exit_code = kAccessDenied;
      result.reason = dos_path + " is " + probe.other_kind + ", not a file";
      result.complaint = result.reason + " (" + probe.host_path + ")";
      return result;
    // Takes every remaining kind, even kFile, because FileExists has already said that the file is
    // not there.
    default:
      result.exit_code = kFileNotFound;
      result.reason = dos_path + " does not exist";
      result.complaint = result.reason + " (looked for " + probe.host_path + ")";
      return result;
  }
}

SetUpResult SetUpInstallations(Run& run) {
  Console& console = run.console;
  run.telegard_path = LocateInstallation(run.host, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG");
  run.renegade_path = LocateInstallation(run.host, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT");

  run.renegade_path = AskPath(run, "|03Renegade path: |11", "Renegade path", "--renegade",
                              run.renegade_path, "RENEGADE.DAT");
  WritePipe(console, "\r\n");
  run.telegard_path = AskPath(run, "|03Telegard path: |11", "Telegard path", "--telegard",
                              run.telegard_path, "CONFIG.TG");
  WritePipe(console, "\r\n\r\n");
  ChooseVersion(run);

  run.renegade_path = AddBackslash(run.renegade_path);
  run.telegard_path = AddBackslash(run.telegard_path);
  // RENEGADE.DAT is tested first: when both are missing, only it is named.
  for (const std::string& marker :
       {run.renegade_path + "RENEGADE.DAT", run.telegard_path + "CONFIG.TG"}) {
    SetUpResult missing = MissingInstallation(run.host, marker);
    if (!missing.ok()) {
      WritePipe(console, "|12Aborted - ");
      WritePlain(console, missing.reason + ".\r\n\r\n");
      return missing;
    }
  }

  // The Renegade installation is only ever read: a board on read-only media
  // converts as well as any other.
  run.renegade_config_file =
      File::OpenRead(run.host, run.renegade_path + "RENEGADE.DAT", RenegadeConfig::kSize);
  run.renegade_config_file.Seek(0);
  run.renegade_config_file.Read(run.renegade_config.data(), 1);

  // Never opened when it is not an ordinary file: a FIFO would hold the run.
  const std::string scheme_path = run.renegade_config.dataDir() + "SCHEME.DAT";
  const PathProbe scheme_probe = ProbePath(run.host, scheme_path);
  if (scheme_probe.kind == PathProbe::kOther) {
    RaiseRuntimeError(kAccessDenied, "opening " + scheme_probe.host_path + ": it is " +
                                         scheme_probe.other_kind + ", not a file");
  }
  File scheme = File::OpenRead(run.host, scheme_path, ColourScheme::kSize);
  scheme.Seek(0);
  scheme.Read(run.colour_scheme.data(), 1);
  scheme.Close();
  return {};
}

}  // namespace korva
