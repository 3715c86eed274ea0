// The calendar library: UnixTime to calendar parts and back, dates
// as text, and the day counts of the Renegade file lists. All times are local
// wall-clock times; no time zone or daylight saving shift is applied anywhere.
// None of the operations validates its input or reports an error; all
// arithmetic is 32-bit and wraps.
#pragma once

#include <cstdint>

#include "platform/host/host.h"
#include "platform/host/text.h"

namespace korva {

// Seconds since 1970-01-01 00:00:00 local time. Meaningful range 0 to
// 2,147,483,647 (2038-01-19 03:14:07).
using UnixTime = std::int32_t;

// The styles of FormatUnixDate (shown for 1995-05-09 06:13:20).
enum DateStyle : std::uint8_t {
  kDateFidoNet = 0,           // "09 May 95  06:13:20" (19 characters, FidoNet headers)
  kDateMonthDayYear = 1,      // "05/09/95"
  kDateDayMonthYear = 2,      // "09/05/95"
  kDateYearMonthDay = 3,      // "95/05/09"
  kDateMonthDayYearDash = 4,  // "05-09-95"
  kDateHourMinute = 5,        // "06:13"
};

inline constexpr std::int32_t kSecondsPerDay = 86'400;
inline constexpr std::int32_t kSecondsPerYear = 31'536'000;      // 365 days
inline constexpr std::int32_t kSecondsPerLeapYear = 31'622'400;  // 366 days
inline constexpr std::int32_t kSecondsTo1985 = 473'385'600;      // 5,479 days

// Divisible by 4, but of the centuries only those divisible by 400.
bool IsLeapYear(std::int16_t year);

// Days from 1970-01-01 (day 0). Years before 1970 add no whole years; month 0
// and months above 12 add no month days (but months above 2 add a leap day in
// a leap year); day 0 is one day less than day 1.
std::int32_t DaysSince1970(std::uint16_t year, std::uint16_t month, std::uint16_t day);

// ((DaysSince1970 x 24 + hour) x 60 + minute) x 60 + second, wrapping in 32 bits.
UnixTime DateToUnix(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                    std::uint16_t minute, std::uint16_t second);

// The run's clock (Host::Now, which the settings can fix), hundredths dropped.
UnixTime UnixNow(const Host& host);

// The exact inverse of DateToUnix. A negative time is taken as the unsigned
// 32-bit count it wraps to (-1 is 2106-02-07 06:28:15), so DateToUnix of the
// result gives back every 32-bit value.
void UnixToDate(UnixTime time, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second);

// Calendar parts as one value (the same split as UnixToDate).
struct CalendarParts {
  std::uint16_t year = 1970, month = 1, day = 1;
  std::uint16_t hour = 0, minute = 0, second = 0;
  bool operator==(const CalendarParts&) const = default;
};
CalendarParts SplitUnixTime(UnixTime time);

// Writes the time as text in one of the six DateStyle forms into `destination`;
// any other style leaves it unchanged.
void FormatUnixDate(UnixTime time, std::uint8_t style, CountedString& destination);

// Day n of the Renegade file lists (day 0 is 1985-01-01) as a UnixTime:
// n x 86,400 + 473,385,600, wrapping in 32 bits.
UnixTime DaysSince1985ToUnix(std::uint16_t days);

}  // namespace korva
