// korva's command line. Run without options, korva is the interactive
// program; every answer can also be given as an option, for a rehearsed,
// repeatable migration.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korva {

struct Options {
  bool help = false;
  bool version = false;
  bool check = false;      // --check: resolve everything, write nothing
  bool dry_run = false;    // --dry-run: stage under a scratch directory, never commit
  bool no_backup = false;  // --no-backup: skip the safety copy
  bool remove_leftovers = false;  // --remove-leftovers
  // --prune-safety-folders N: keep the newest N safety folders.
  std::optional<int> prune_safety_folders;
  bool unsafe_io = false;  // --unsafe-io: no data sync of the staged files before the journal
  // --dry-run --keep DIR: the dry run's converted files are left in DIR.
  std::optional<std::string> keep_directory;
  // --restore FOLDER: put back what the run of that safety folder changed.
  std::optional<std::string> restore_folder;
  std::optional<std::string> report_file;
  std::optional<std::string> log_file;  // --log FILE: the plain-text log of the run
  // Answers.
  std::optional<std::string> renegade;       // --renegade DIR
  std::optional<std::string> telegard;       // --telegard DIR
  std::optional<int> extended_lines;         // --renegade-version 10-05 (4) | 10-31 (9)
  std::optional<char> messages;              // --messages jam|squish|skip: '1', '2' or '3'
  std::map<std::string, char> area_formats;  // --area-format BASE=jam|squish|skip: 'J', 'S', 'D'
  bool yes = false;                          // --yes
  bool replace_changed = false;              // --replace-changed
  std::vector<std::pair<char, std::string>> drives;  // --drive C=/srv/bbs
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The usage text of --help.
std::string KorvaUsage();
// The text of --version: the version, the copyright line and the licence.
std::string KorvaVersion();

}  // namespace korva
