/*
 * Converts between a 32-bit second count and calendar fields, and formats the result as text. Both
 * directions step through whole years from 1970 with IsLeapYear and then use cumulative month-end
 * tables, so they must agree on the leap rule to stay inverse. The arithmetic runs in unsigned 32
 * bits and is cast to the signed UnixTime at the end. Formatting relies on the split yielding
 * months 1 to 12.
 */
#include "msgbase/calendar.h"

#include <array>
#include <string>

#include "platform/host/host.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// Days from 1 January to the end of each month.
constexpr std::array<std::int32_t, 12> kMonthEnds = {31,  59,  90,  120, 151, 181,
                                                     212, 243, 273, 304, 334, 365};
// Used for splitting only; DaysSince1970 reads kMonthEnds and adds the leap day itself.
constexpr std::array<std::int32_t, 12> kLeapMonthEnds = {31,  60,  91,  121, 152, 182,
                                                         213, 244, 274, 305, 335, 366};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool IsLeapYear(std::int16_t year) {
  // Centuries skip the plain rule of four: 1900 leaves 300 modulo 400 and is not leap, 2000 leaves
  // 0 and is.
  if (year % 100 != 0) return year % 4 == 0;
  return year % 400 == 0;
}

std::int32_t DaysSince1970(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  std::uint32_t days = 0;
  for (std::uint32_t y = 1970; y < year; ++y) {
    days += IsLeapYear(static_cast<std::int16_t>(y)) ? 366 : 365;
  }
  // kMonthEnds has no 29 February, so later months need one more day: 1972-03-01 is 730 + 1 + 59 +
  // 1 - 1 = 790.
  if (IsLeapYear(static_cast<std::int16_t>(year)) && month > 2) days += 1;
  // The range check also keeps month - 2 inside the table.
  if (month >= 2 && month <= 12) days += static_cast<std::uint32_t>(kMonthEnds[month - 2]);
  days += day;
  days -= 1;
  return static_cast<std::int32_t>(days);
}

UnixTime DateToUnix(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                    std::uint16_t minute, std::uint16_t second) {
  auto t = static_cast<std::uint32_t>(DaysSince1970(year, month, day));
  t = ((t * 24u + hour) * 60u + minute) * 60u + second;
  return static_cast<UnixTime>(t);
}

UnixTime UnixNow(const Host& host) {
  // One clock reading supplies all six fields, so they cannot straddle a tick.
  DateTime now = host.Now();
  return DateToUnix(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

void UnixToDate(UnixTime time, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second) {
  auto remainder = static_cast<std::uint32_t>(time);
  std::uint32_t y = 1970;
  // Ends by 2106, because the largest 32-bit count falls in that year.
  for (;;) {
    bool leap = IsLeapYear(static_cast<std::int16_t>(y));
    auto length = static_cast<std::uint32_t>(leap ? kSecondsPerLeapYear : kSecondsPerYear);
    if (remainder < length) break;
    remainder -= length;
    ++y;
  }
  const auto& ends = IsLeapYear(static_cast<std::int16_t>(y)) ? kLeapMonthEnds : kMonthEnds;
  auto k = static_cast<std::int32_t>(remainder / kSecondsPerDay);
  // Counts the months that are over. An end equal to k belongs to the next month: k = 31 passes
  // ends[0] = 31, giving m = 1, before = 31 and 1 February.
  std::size_t m = 0;
  while (m < 11 && ends[m] <= k) ++m;
  std::int32_t before = m == 0 ? 0 : ends[m - 1];
  remainder -= static_cast<std::uint32_t>(k) * kSecondsPerDay;
  year = static_cast<std::uint16_t>(y);
  month = static_cast<std::uint16_t>(m + 1);
  day = static_cast<std::uint16_t>(k - before + 1);
  hour = static_cast<std::uint16_t>(remainder / 3600);
  minute = static_cast<std::uint16_t>(remainder % 3600 / 60);
  second = static_cast<std::uint16_t>(remainder % 60);
}

CalendarParts SplitUnixTime(UnixTime time) {
  CalendarParts p;
  UnixToDate(time, p.year, p.month, p.day, p.hour, p.minute, p.second);
  return p;
}

void FormatUnixDate(UnixTime time, std::uint8_t style, CountedString& destination) {
  if (style > kDateHourMinute) return;
  CalendarParts p = SplitUnixTime(time);
  // Two-digit years repeat each century: 1970 and 2070 both give 70.
  std::string dd = ZeroPad(p.day, 2), mm = ZeroPad(p.month, 2), yy = ZeroPad(p.year % 100, 2);
  std::string hh = ZeroPad(p.hour, 2), mi = ZeroPad(p.minute, 2), ss = ZeroPad(p.second, 2);
  switch (style) {
    case kDateFidoNet:
      destination =
          dd + " " + kMonthNames[p.month - 1] + " " + yy + "  " + hh + ":" + mi + ":" + ss;
      break;
    case kDateMonthDayYear:
      destination = mm + "/" + dd + "/" + yy;
      break;
    case kDateDayMonthYear:
      destination = dd + "/" + mm + "/" + yy;
      break;
    case kDateYearMonthDay:
      destination = yy + "/" + mm + "/" + dd;
      break;
    case kDateMonthDayYearDash:
      destination = mm + "-" + dd + "-" + yy;
      break;
    case kDateHourMinute:
      destination = hh + ":" + mi;
      break;
  }
}

UnixTime DaysSince1985ToUnix(std::uint16_t days) {
  // Unsigned, since large day numbers leave the signed range: from day 19,377 the result is
  // negative, and from day 44,232 the sum wraps past 32 bits.
  std::uint32_t t = static_cast<std::uint32_t>(days) * 86'400u + 473'385'600u;
  return static_cast<UnixTime>(t);
}

}  // namespace korva
