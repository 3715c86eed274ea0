/*
 * Turns the process's environment into one HostSettings value, checking the values that have a
 * fixed form on the way. ReadHostSettings takes the variables in a set order, and a refused value
 * leaves its field at the default while the first refusal is put into the caller's string. The
 * working directory comes last and from the system, not from a variable. Drive and Variable later
 * answer from the filled maps without reading the environment again.
 */
#include "platform/host/environment.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/host/text.h"

namespace korva {

void HostSettings::MapDrive(char letter, const std::string& host_directory) {
  // Folded here and in Drive alike, so "c" and "C" reach the same entry.
  char drive = UpperChar(letter);
  if (host_directory.empty()) {
    drives.erase(drive);
  } else {
    drives[drive] = host_directory;
  }
}

std::optional<std::string> HostSettings::Drive(char letter) const {
  auto mapped = drives.find(UpperChar(letter));
  if (mapped == drives.end()) return std::nullopt;
  return mapped->second;
}

std::string HostSettings::Variable(std::string_view name) const {
  auto value = variables.find(name);
  return value == variables.end() ? std::string() : value->second;
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
  constexpr std::string_view kForm = "YYYY-MM-DD HH:MM:SS";
  if (text.size() != kForm.size()) return std::nullopt;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A letter of the form stands for a digit, any other character for itself: index 4 must be
    // "-". Passing this loop is what lets number() subtract '0' without a check.
    if (std::string_view("YMDHS").find(kForm[i]) != std::string_view::npos ? !digit
                                                                           : text[i] != kForm[i]) {
      return std::nullopt;
    }
  }
  auto number = [&](std::size_t at, std::size_t digits) {
    std::uint16_t value = 0;
    // Four digits at most are asked for, so 9999 is the largest value and fits 16 bits.
    for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const DateTime when{number(0, 4),  number(5, 2),  number(8, 2),
                      number(11, 2), number(14, 2), number(17, 2)};
  const bool leap = (when.year % 4 == 0 && when.year % 100 != 0) || when.year % 400 == 0;
  constexpr std::uint16_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays, and the order must stay so. 2023-02-29 fails
  // against 28 + 0, 2024-02-29 passes against 28 + 1.
  if (when.year < 1980 || when.year > 2037 || when.month < 1 || when.month > 12 || when.day < 1 ||
      when.day > kDays[when.month - 1] + (when.month == 2 && leap ? 1 : 0) || when.hour > 23 ||
      when.minute > 59 || when.second > 59) {
    return std::nullopt;
  }
  return when;
}

namespace {

// The current directory, when the program can look for files in it.
std::string UsableCurrentDirectory() {
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr || here[0] != '/') return {};
  if (::access(here, R_OK | X_OK) != 0) return {};
  std::string directory(here);
  // The root is already "/" and must not become "//".
  if (directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace

std::string EnvironmentVariable(std::string_view name) {
  // Copied into a string because getenv needs a terminating null, which a string_view does not
  // promise.
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

HostSettings ReadHostSettings(std::string& refused) {
  HostSettings settings;
  refused.clear();
  auto read = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  // The first bad value is the one said.
  auto refuse = [&](const std::string& name, const std::string& value, const char* accepted) {
    if (refused.empty()) refused = name + "=" + value + ": " + accepted;
  };
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (auto directory = read(std::string("KORVA_DRIVE_") + letter)) {
      // An empty value reaches MapDrive too, which then erases instead of mapping, so it counts as
      // unset.
      settings.MapDrive(letter, *directory);
    }
  }
  if (auto share = read("KORVA_SHARE"); share && !share->empty()) {
    if (*share == "0" || *share == "1") {
      settings.share_installed = *share == "1";
    } else {
      refuse("KORVA_SHARE", *share,
             "give 0 (no region locks, as DOS without SHARE) or 1 (region locks, as unset)");
    }
  }
  if (auto now = read("KORVA_NOW"); now && !now->empty()) {
    settings.fixed_now = ParseDateTime(*now);
    if (!settings.fixed_now) {
      refuse("KORVA_NOW", *now,
             "give a date and time \"YYYY-MM-DD HH:MM:SS\" from 1980 to 2037 (unset: the clock)");
    }
  }
  if (auto tmp = read("TMPDIR"); tmp && !tmp->empty()) settings.temporary_directory = *tmp;
  if (auto threads = read("KORVA_THREADS"); threads && !threads->empty()) {
    // The length and digit tests come first, so stoul sees one to four digits and cannot throw.
    // "0008" gives 8; "0000" is refused by the last test.
    if (threads->size() <= 4 && threads->find_first_not_of("0123456789") == std::string::npos &&
        std::stoul(*threads) > 0) {
      settings.threads = std::stoul(*threads);
    } else {
      refuse("KORVA_THREADS", *threads,
             "give a number of threads from 1 to 9999 (unset: one a processor)");
    }
  }
  for (const char* name : {"TELEGARD", "TG", "RENEGADE", "RG", "BBS"}) {
    // An empty value is stored here, but Variable returns the same empty string as for a missing
    // one.
    if (auto value = read(name)) settings.variables[name] = *value;
  }
  settings.current_directory = UsableCurrentDirectory();
  return settings;
}

}  // namespace korva
