/*
 * Builds the run's HostSettings from environment variables and answers lookups in them.
 * ReadHostSettings overwrites a setting only when its variable is present and passes that
 * setting's own test, if it has one; otherwise the default stays. Drive letters are upper-cased
 * both when stored and when sought, so either case finds the mapping.
 */
#include "platform/host/environment.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host/text.h"

namespace korva {

void HostSettings::MapDrive(char letter, const std::string& host_directory) {
  char drive = UpperChar(letter);
  if (host_directory.empty()) {
    // An empty directory unmaps the drive, so a KORVA_DRIVE_ variable set to nothing leaves its
    // letter unmapped.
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
  unsigned y, mo, d, h, mi, s;
  std::string copy(text);
  // All six numbers must be read: "1996-3-9 7:05:00" gives 1996, 3, 9, 7, 5, 0, while a date alone
  // gives nothing.
  if (std::sscanf(copy.c_str(), "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6) {
    return std::nullopt;
  }
  return DateTime{static_cast<std::uint16_t>(y),  static_cast<std::uint16_t>(mo),
                  static_cast<std::uint16_t>(d),  static_cast<std::uint16_t>(h),
                  static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s)};
}

std::string EnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

HostSettings ReadHostSettings() {
  HostSettings settings;
  // Keeps unset apart from empty, which EnvironmentVariable does not.
  auto read = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (auto directory = read(std::string("KORVA_DRIVE_") + letter)) {
      settings.MapDrive(letter, *directory);
    }
  }
  if (auto share = read("KORVA_SHARE")) settings.share_installed = *share != "0";
  if (auto now = read("KORVA_NOW")) settings.fixed_now = ParseDateTime(*now);
  if (auto tmp = read("TMPDIR"); tmp && !tmp->empty()) settings.temporary_directory = *tmp;
  if (auto threads = read("KORVA_THREADS")) {
    // Digits alone, at most four, keep std::stoul from throwing and the value within 9999; "4x" or
    // "12345" leaves the default.
    if (!threads->empty() && threads->size() <= 4 &&
        threads->find_first_not_of("0123456789") == std::string::npos) {
      settings.threads = std::stoul(*threads);
    }
  }
  for (const char* name : {"TELEGARD", "TG", "RENEGADE", "RG", "BBS"}) {
    if (auto value = read(name)) settings.variables[name] = *value;
  }
  return settings;
}

}  // namespace korva
