// What the programs take from their environment. It is read once, at
// start-up, into these settings; the run owns them and hands them down, and
// nothing else in the programs reads the environment.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/clock.h"

namespace korva {

struct HostSettings {
  // Drive letters (upper case) and the host directories they stand for:
  // KORVA_DRIVE_C=/srv/bbs makes C:\RG\USERS.DAT the file /srv/bbs/RG/USERS.DAT.
  std::map<char, std::string> drives;
  // DOS file sharing: present unless KORVA_SHARE is 0.
  bool share_installed = true;
  // The clock fixed for repeatable runs: KORVA_NOW ("YYYY-MM-DD HH:MM:SS").
  std::optional<DateTime> fixed_now;
  // The variables that locate the two installations (TELEGARD, TG,
  // RENEGADE, RG, BBS), as set.
  std::map<std::string, std::string, std::less<>> variables;
  // Where scratch directories go: TMPDIR, or /tmp.
  std::string temporary_directory = "/tmp";
  // The most threads of the run's pool (Host::threads()): KORVA_THREADS; 0
  // (unset) for one a processor the program may run on.
  std::size_t threads = 0;
  // The directory the program was started in, with a trailing "/"; empty
  // when it cannot be used (removed since, or not searchable).
  std::string current_directory;

  // Maps a drive letter to a host directory; an empty directory unmaps it.
  void MapDrive(char letter, const std::string& host_directory);
  // The host directory of a drive letter, if it is mapped.
  std::optional<std::string> Drive(char letter) const;
  // The value of one of `variables`; empty when it is unset.
  std::string Variable(std::string_view name) const;
};

// The settings from the process's environment. A variable of korva's own
// set to a value it does not take (KORVA_THREADS=abc, KORVA_NOW=garbage,
// KORVA_SHARE=maybe) is not taken: `refused` gets one line naming the first
// such variable and what it accepts, and stays empty when all are good. An
// empty value counts as unset.
HostSettings ReadHostSettings(std::string& refused);

// The value of an environment variable, empty when it is unset: for the
// start-up of a program only (ReadHostSettings, the terminal's NO_COLOR and
// TERM); the run reads its settings.
std::string EnvironmentVariable(std::string_view name);

// "YYYY-MM-DD HH:MM:SS" as a date and time, or nothing when it is not one:
// exactly that form, a day the month has, a time of day, a year from 1980
// (the first of DOS's dates) to 2037 (the last whole year of a 32-bit time).
std::optional<DateTime> ParseDateTime(std::string_view text);

}  // namespace korva
