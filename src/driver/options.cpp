/*
 * Turns the command line into an Options record and holds the help text. ParseOptions walks the
 * arguments once, left to right, checks the form of each value and stores it, and returns at the
 * first fault with the error text set. Fields filled before the fault stay filled, so a caller has
 * to look at the error before it uses the options. Whether a named directory or file exists is not
 * asked here.
 */
#include "driver/options.h"

#include <cctype>

#include "console/program.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// The option words that take a value, and what each means.
struct FormatWord {
  // Kept in lower case, because FindFormat lowers the typed word before it compares.
  const char* word;
  char all_areas;  // the key that decides every remaining area
  char one_area;   // the key that decides one area
};
// The digit ends up in Options::messages and the letter in Options::area_formats: "--messages
// squish" stores '2', while "--area-format GENERAL=squish" stores 'S'.
constexpr FormatWord kFormatWords[] = {
    {"jam", '1', 'J'},
    {"squish", '2', 'S'},
    {"skip", '3', 'D'},
};

// Matches the whole word in any case, so "JAM" finds jam, while "sq" and an empty word find
// nothing and give nullptr. The result points into the constant table, so it stays valid and is
// not to be freed.
const FormatWord* FindFormat(const std::string& word) {
  std::string lower = LowerCase(word);
  for (const FormatWord& f : kFormatWords) {
    if (lower == f.word) return &f;
  }
  return nullptr;
}

}  // namespace

std::string KorvaVersion() {
  return VersionText("korva");
}

// This text is written by hand and not derived from ParseOptions, so a new option, or a changed
// limit or exit code, has to be entered here as well.
std::string KorvaUsage() {
  return "Usage: korva [OPTION]...\n"
         "Converts a Renegade BBS installation over a Telegard v3.0 installation.\n"
         "Run without options, korva asks for everything it needs.\n"
         "\n"
         "Answers, so that nothing is asked:\n"
         "  --renegade DIR              the Renegade directory (the one with RENEGADE.DAT)\n"
         "  --telegard DIR              the Telegard directory (the one with CONFIG.TG)\n"
         "  --renegade-version VERSION  10-05 (5-line descriptions) or 10-31 (10-line)\n"
         "  --messages FORMAT           jam, squish or skip, for every message area\n"
         "  --area-format BASE=FORMAT   jam, squish or skip for the area with base BASE\n"
         "                              (repeatable; other areas follow --messages)\n"
         "  --yes                       go ahead without the confirmation, and take the\n"
         "                              located directories and the Renegade version\n"
         "                              EXTENDED.DAT fits where not given\n"
         "  --replace-changed           replace the files changed since korva last\n"
         "                              converted the installation (otherwise asked;\n"
         "                              --yes stops before writing them)\n"
         "  --drive X=DIR               drive X: is the directory DIR (KORVA_DRIVE_X=DIR)\n"
         "\n"
         "Other runs:\n"
         "  --check                     check that the run can go ahead; write nothing\n"
         "  --dry-run                   convert into staged files under a scratch\n"
         "                              directory, read them back, say what would be\n"
         "                              written, delete them\n"
         "  --keep DIR                  with --dry-run: leave the converted files in DIR\n"
         "                              (empty or new), as DIR/C/TG/DATA/USERS.DAT\n"
         "                              (DIR must lie outside both installations)\n"
         "  --no-backup                 keep no safety folder: the old Telegard files go\n"
         "                              once the commit is done\n"
         "  --remove-leftovers          remove the files a base has in the format it is\n"
         "                              not written in, in the commit (kept in the\n"
         "                              safety folder)\n"
         "  --prune-safety-folders N    remove all safety folders but the newest N, after\n"
         "                              a confirmation (or --yes); never an unfinished one\n"
         "  --unsafe-io                 do not wait for the converted files to reach the\n"
         "                              disk before the commit (for scratch boards: a\n"
         "                              power failure in the commit may leave some empty)\n"
         "  --restore FOLDER            put back what the run of that safety folder\n"
         "                              (KORVA-date-time) changed, unless changed since\n"
         "  --report FILE               write a plain-text report of the run to FILE\n"
         "                              (no file of either installation, in any case)\n"
         "  --log FILE                  write the plain-text log of the run (every screen\n"
         "                              as it stood before it was cleared) to FILE\n"
         "  -h, --help                  show this text\n"
         "  --version                   show the version and the licence\n"
         "\n"
         "Environment: KORVA_DRIVE_X maps drive X:; RENEGADE, RG, BBS and TELEGARD, TG,\n"
         "BBS offer the two directories; KORVA_SHARE=0 runs without region locks;\n"
         "KORVA_THREADS=N uses at most N threads for each kind of work; TMPDIR is where\n"
         "the dry run's scratch directory goes; NO_COLOR draws the screens without\n"
         "colours; TERM names the terminal (its terminfo entry says what it can do).\n"
         "A value of KORVA_SHARE (0 or 1), KORVA_NOW or KORVA_THREADS (1 to 9999)\n"
         "korva does not take stops it with exit code 2. Where the variables name no\n"
         "installation, the prompts offer the current directory.\n"
         "\n"
         "Exit codes: 0 done, or N at the confirmation; 1 the read-back found a\n"
         "mismatch, the commit left files as another program changed them, the keys\n"
         "ran out or the terminal is too small; 2 bad options, an unwritable report,\n"
         "a --keep DIR that is not empty, a question --yes cannot answer, or a missing\n"
         "RENEGADE.DAT or CONFIG.TG; 3 a missing directory; 15 an unmapped drive; other\n"
         "numbers are DOS error numbers of a failed file operation (Runtime error NNN).\n";
}

// A repeated option with a single value keeps the last one given. Area formats are kept per base,
// and drive mappings are all kept in the order given.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  // Sets the error and returns a copy of the whole result, so that each check can leave the parse
  // in one statement. It captures by reference and only works while this call runs.
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  // The index also moves inside take_value, so an argument used up as a value is not read again as
  // an option.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string arg = arguments[i];
    std::string value;
    bool inline_value = false;
    // Only words with two dashes are split, and at the first '=' alone: "--drive=C=/srv/bbs" gives
    // the option "--drive" and the value "C=/srv/bbs". A word such as "-h=1" stays whole and ends
    // as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      auto eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inline_value = true;
      }
    }
    // Fetches the value from behind the '=' or else from the next argument, which is taken as it
    // stands, even when it begins with a dash. False means only that the arguments ran out.
    // "--keep=" succeeds with an empty value, which is why the callers that need text test for
    // empty themselves.
    auto take_value = [&]() -> bool {
      if (inline_value) return true;
      if (i + 1 >= arguments.size()) return false;
      value = arguments[++i];
      return true;
    };
    // Refuses an inline value, so that "--yes=no" is an error and does not switch the option on.
    // The result tells whether the form was right, not what the target holds.
    auto flag = [&](bool& target) -> bool {
      if (inline_value) return false;
      target = true;
      return true;
    };

    if (arg == "--help" || arg == "-h") {
      if (!flag(o.help)) return fail("option --help takes no value");
    } else if (arg == "--version") {
      if (!flag(o.version)) return fail("option --version takes no value");
    } else if (arg == "--check") {
      if (!flag(o.check)) return fail("option --check takes no value");
    } else if (arg == "--dry-run") {
      if (!flag(o.dry_run)) return fail("option --dry-run takes no value");
    } else if (arg == "--no-backup") {
      if (!flag(o.no_backup)) return fail("option --no-backup takes no value");
    } else if (arg == "--remove-leftovers") {
      if (!flag(o.remove_leftovers)) return fail("option --remove-leftovers takes no value");
    } else if (arg == "--prune-safety-folders") {
      // take_value has to come first, since it fills the value the other tests look at. Together
      // they keep std::stoi from throwing: it gets at least one character, digits only, and at
      // most 9999. "0" and "0007" (read as 7) pass; "-1" and "12345" do not.
      if (!take_value() || value.empty() ||
          value.find_first_not_of("0123456789") != std::string::npos || value.size() > 4) {
        return fail("option --prune-safety-folders needs a number of folders to keep");
      }
      o.prune_safety_folders = std::stoi(value);
    } else if (arg == "--unsafe-io") {
      if (!flag(o.unsafe_io)) return fail("option --unsafe-io takes no value");
    } else if (arg == "--yes") {
      if (!flag(o.yes)) return fail("option --yes takes no value");
    } else if (arg == "--replace-changed") {
      if (!flag(o.replace_changed)) return fail("option --replace-changed takes no value");
    } else if (arg == "--keep") {
      if (!take_value() || value.empty()) return fail("option --keep needs a directory");
      o.keep_directory = value;
    } else if (arg == "--restore") {
      if (!take_value() || value.empty()) return fail("option --restore needs a folder");
      o.restore_folder = value;
    } else if (arg == "--report") {
      if (!take_value() || value.empty()) return fail("option --report needs a file name");
      o.report_file = value;
    } else if (arg == "--log") {
      if (!take_value() || value.empty()) return fail("option --log needs a file name");
      o.log_file = value;
    } else if (arg == "--renegade" || arg == "--telegard") {
      // By now arg has lost any "=value", so it serves both to name the option in the message and
      // to choose the field.
      if (!take_value() || value.empty()) return fail("option " + arg + " needs a directory");
      (arg == "--renegade" ? o.renegade : o.telegard) = value;
    } else if (arg == "--renegade-version") {
      // An empty value needs no test of its own, as it equals neither version and is refused
      // below.
      if (!take_value()) return fail("option --renegade-version needs 10-05 or 10-31");
      if (value == "10-05") {
        // One less than the number of description lines the usage text gives for the version: 5
        // lines are stored as 4, and 10 as 9.
        o.extended_lines = 4;
      } else if (value == "10-31") {
        o.extended_lines = 9;
      } else {
        return fail("option --renegade-version: '" + value + "' is not 10-05 or 10-31");
      }
    } else if (arg == "--messages") {
      if (!take_value()) return fail("option --messages needs jam, squish or skip");
      const FormatWord* format = FindFormat(value);
      if (format == nullptr) {
        return fail("option --messages: '" + value + "' is not jam, squish or skip");
      }
      o.messages = format->all_areas;
    } else if (arg == "--area-format") {
      if (!take_value()) return fail("option --area-format needs BASE=jam|squish|skip");
      // This is the '=' inside the value. "--area-format=general=jam" was already cut at its first
      // '=', which leaves "general=jam" here, and that becomes base "GENERAL" with 'J'.
      auto eq = value.find('=');
      const FormatWord* format =
          eq == std::string::npos ? nullptr : FindFormat(value.substr(eq + 1));
      // Upper case makes "general" and "GENERAL" one key, so that the later of the two replaces
      // the earlier.
      std::string base = eq == std::string::npos ? "" : UpperCase(value.substr(0, eq));
      // A value without '=' arrives here with no format and an empty base, so this one test covers
      // it too. The base may have 1 to 8 characters, as many as a DOS file name has before its
      // extension.
      if (format == nullptr || base.empty() || base.size() > 8) {
        return fail("option --area-format: '" + value + "' is not BASE=jam|squish|skip");
      }
      o.area_formats[base] = format->one_area;
    } else if (arg == "--drive") {
      if (!take_value()) return fail("option --drive needs X=DIR");
      // The length is tested first, so that the two characters looked at next exist and at least
      // one is left for the directory: "C=" is refused. The cast is needed because std::isalpha is
      // undefined for a negative char.
      if (value.size() < 3 || value[1] != '=' ||
          !std::isalpha(static_cast<unsigned char>(value[0]))) {
        return fail("option --drive: '" + value + "' is not X=DIR");
      }
      // "c=/srv/bbs" is stored as 'C' and "/srv/bbs". A letter given twice is stored twice, and
      // KorvaMain maps the entries in this order.
      o.drives.emplace_back(UpperChar(value[0]), value.substr(2));
    } else {
      // Quotes the argument as it was typed, with any "=value" that was cut from arg.
      return fail("unknown option '" + arguments[i] + "'");
    }
  }
  // Tested after the loop, so that --keep may stand before or after --dry-run.
  if (o.keep_directory && !o.dry_run) return fail("option --keep goes with --dry-run");

  return parsed;
}

}  // namespace korva
