/*
 * Supplies local time and a pause; LocalNow takes the override first, then KORVA_NOW, then the
 * system clock.
 */
#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace korva {

namespace {
std::optional<DateTime> clock_override;
}

void SetClockOverride(std::optional<DateTime> fixed) {
  clock_override = fixed;
}

DateTime LocalNow() {
  if (clock_override) return *clock_override;
  if (const char* fixed = std::getenv("KORVA_NOW")) {
    unsigned y, mo, d, h, mi, s;
    // All six numbers must parse, as in "2024-01-05 10:20:30"; otherwise the system clock is used.
    if (std::sscanf(fixed, "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) == 6) {
      return {static_cast<std::uint16_t>(y),  static_cast<std::uint16_t>(mo),
              static_cast<std::uint16_t>(d),  static_cast<std::uint16_t>(h),
              static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s)};
    }
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give 2024 and 1.
  return {static_cast<std::uint16_t>(local.tm_year + 1900),
          static_cast<std::uint16_t>(local.tm_mon + 1),
          static_cast<std::uint16_t>(local.tm_mday),
          static_cast<std::uint16_t>(local.tm_hour),
          static_cast<std::uint16_t>(local.tm_min),
          static_cast<std::uint16_t>(local.tm_sec)};
}

void WaitMilliseconds(std::uint16_t milliseconds) {
  std::timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep early and leaves the unslept time in pause, so the loop sleeps only
  // the remainder.
  while (nanosleep(&pause, &pause) != 0) {
  }
}

}  // namespace korva
