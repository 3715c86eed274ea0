// The clock (local wall-clock time, no zone shift) and millisecond waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korva {

struct DateTime {
  std::uint16_t year = 1970, month = 1, day = 1;
  std::uint16_t hour = 0, minute = 0, second = 0;
  bool operator==(const DateTime&) const = default;
};

// The host's local date and time now. A run asks its Host (Host::Now),
// whose settings may fix the clock for repeatable runs.
DateTime LocalNow();
// The date and time as "YYYYMMDD-hhmmss", as the safety folders are named.
std::string CompactStamp(const DateTime& when);

void WaitMilliseconds(std::uint16_t milliseconds);

}  // namespace korva
