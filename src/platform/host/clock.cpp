/*
 * Turns the C library's clock and sleep calls into DateTime values, sortable stamps and blocking
 * waits.
 */
#include "platform/host/clock.h"

#include <cstdio>
#include <ctime>

namespace korva {

std::string CompactStamp(const DateTime& when) {
  // Exactly enough for six fields of five digits, the hyphen and the NUL.
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  return text;
}

DateTime LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return {static_cast<std::uint16_t>(local.tm_year + 1900),
          static_cast<std::uint16_t>(local.tm_mon + 1),
          static_cast<std::uint16_t>(local.tm_mday),
          static_cast<std::uint16_t>(local.tm_hour),
          static_cast<std::uint16_t>(local.tm_min),
          static_cast<std::uint16_t>(local.tm_sec)};
}

void WaitMilliseconds(std::uint16_t milliseconds) {
  std::timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal cuts the sleep short with the remainder left in pause, so the loop waits only that.
  while (nanosleep(&pause, &pause) != 0) {
  }
}

}  // namespace korva
