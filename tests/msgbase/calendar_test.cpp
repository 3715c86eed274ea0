// The calendar library.
#include "msgbase/calendar.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/host/clock.h"

namespace korva {
namespace {

CalendarParts Parts(int y, int mo, int d, int h, int mi, int s) {
  return {static_cast<std::uint16_t>(y),  static_cast<std::uint16_t>(mo),
          static_cast<std::uint16_t>(d),  static_cast<std::uint16_t>(h),
          static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s)};
}

TEST(Calendar, LeapYears) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(1996));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(1995));
  EXPECT_TRUE(IsLeapYear(1972));
}

TEST(Calendar, DaysSince1970) {
  EXPECT_EQ(DaysSince1970(1970, 1, 1), 0);
  EXPECT_EQ(DaysSince1970(1972, 3, 1), 790);
  EXPECT_EQ(DaysSince1970(1985, 1, 1), 5479);
}

TEST(Calendar, DaysSince1970OddInputs) {
  // A year before 1970 adds no whole years.
  EXPECT_EQ(DaysSince1970(1969, 3, 1), 59);
  EXPECT_EQ(DaysSince1970(1970, 3, 1), 59);
  // Month 0 counts like January; day 0 is one day less than day 1.
  EXPECT_EQ(DaysSince1970(1995, 0, 5), DaysSince1970(1995, 1, 5));
  EXPECT_EQ(DaysSince1970(1995, 6, 0), DaysSince1970(1995, 6, 1) - 1);
  EXPECT_EQ(DaysSince1970(1970, 1, 0), -1);
  // Month 13 adds no month days but the leap day of a leap year.
  EXPECT_EQ(DaysSince1970(1996, 13, 1), DaysSince1970(1996, 1, 1) + 1);
  EXPECT_EQ(DaysSince1970(1995, 13, 1), DaysSince1970(1995, 1, 1));
}

TEST(Calendar, DateToUnix) {
  EXPECT_EQ(DateToUnix(1996, 2, 29, 12, 0, 0), 825'595'200);
  EXPECT_EQ(DateToUnix(1995, 5, 9, 6, 13, 20), 800'000'000);
  EXPECT_EQ(DateToUnix(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(DateToUnix(2038, 1, 19, 3, 14, 7), 2'147'483'647);
  EXPECT_EQ(DateToUnix(1970, 1, 0, 0, 0, 0), -86'400);
}

TEST(Calendar, UnixToDateExamples) {
  EXPECT_EQ(SplitUnixTime(0), Parts(1970, 1, 1, 0, 0, 0));
  EXPECT_EQ(SplitUnixTime(68'256'000), Parts(1972, 3, 1, 0, 0, 0));
  EXPECT_EQ(SplitUnixTime(825'595'200), Parts(1996, 2, 29, 12, 0, 0));
  EXPECT_EQ(SplitUnixTime(2'147'483'647), Parts(2038, 1, 19, 3, 14, 7));
  EXPECT_EQ(SplitUnixTime(800'000'000), Parts(1995, 5, 9, 6, 13, 20));
  std::uint16_t y, mo, d, h, mi, s;
  UnixToDate(800'000'000, y, mo, d, h, mi, s);
  EXPECT_EQ(Parts(y, mo, d, h, mi, s), Parts(1995, 5, 9, 6, 13, 20));
}

TEST(Calendar, FirstAndLastDaysOfMonths) {
  EXPECT_EQ(SplitUnixTime(DateToUnix(1995, 2, 1, 0, 0, 0)), Parts(1995, 2, 1, 0, 0, 0));
  EXPECT_EQ(SplitUnixTime(DateToUnix(1996, 3, 1, 0, 0, 0)), Parts(1996, 3, 1, 0, 0, 0));
  EXPECT_EQ(SplitUnixTime(DateToUnix(1996, 12, 31, 23, 59, 59)), Parts(1996, 12, 31, 23, 59, 59));
  EXPECT_EQ(SplitUnixTime(DateToUnix(1997, 1, 1, 0, 0, 0)), Parts(1997, 1, 1, 0, 0, 0));
  for (int year : {1970, 1995, 1996, 2000, 2037}) {
    for (int month = 1; month <= 12; ++month) {
      SCOPED_TRACE(testing::Message() << year << "-" << month);
      UnixTime first = DateToUnix(year, month, 1, 0, 0, 0);
      EXPECT_EQ(SplitUnixTime(first), Parts(year, month, 1, 0, 0, 0));
      // The second before is the last second of the month before.
      if (first > 0) {
        CalendarParts last = SplitUnixTime(first - 1);
        EXPECT_EQ(last.hour, 23);
        EXPECT_EQ(last.month, month == 1 ? 12 : month - 1);
        EXPECT_EQ(DateToUnix(last.year, last.month, last.day + 1, 0, 0, 0), first);
      }
    }
  }
}

// An independent oracle: the host's UTC calendar (no zone shift) agrees with
// the library on every day of the meaningful range, at a sampled time of day.
TEST(Calendar, AgreesWithHostCalendarEveryDay) {
  for (std::int64_t day = 0; day * 86'400 <= 2'147'483'647; ++day) {
    std::int64_t t64 = day * 86'400 + (day * 7919) % 86'400;
    if (t64 > 2'147'483'647) t64 = 2'147'483'647;
    auto t = static_cast<UnixTime>(t64);
    std::time_t host = t;
    std::tm tm{};
    gmtime_r(&host, &tm);
    CalendarParts p = SplitUnixTime(t);
    ASSERT_EQ(p,
              Parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec))
        << "t = " << t;
  }
}

// UnixToDate then DateToUnix gives back the time, sampled over the whole
// meaningful range (a prime step, so every time of day and day is hit in
// turn), plus every second of a few days. The full range is the disabled
// test CalendarFullRange.DISABLED_RoundTripEverySecond.
TEST(Calendar, RoundTripSampled) {
  for (std::int64_t t = 0; t <= 2'147'483'647; t += 1009) {
    CalendarParts p = SplitUnixTime(static_cast<UnixTime>(t));
    ASSERT_EQ(DateToUnix(p.year, p.month, p.day, p.hour, p.minute, p.second), t);
  }
  for (UnixTime start : {0, 68'169'600, 825'552'000, 2'147'397'248}) {
    for (std::int64_t t = start; t < std::int64_t{start} + 86'400 && t <= 2'147'483'647; ++t) {
      CalendarParts p = SplitUnixTime(static_cast<UnixTime>(t));
      ASSERT_EQ(DateToUnix(p.year, p.month, p.day, p.hour, p.minute, p.second), t);
    }
  }
}

TEST(Calendar, NegativeTimesWrap) {
  // Left to the implementer: a negative time is its unsigned 32-bit count.
  EXPECT_EQ(SplitUnixTime(-1), Parts(2106, 2, 7, 6, 28, 15));
  for (UnixTime t : {-1, -86'400, -2'147'483'647 - 1}) {
    CalendarParts p = SplitUnixTime(t);
    EXPECT_EQ(DateToUnix(p.year, p.month, p.day, p.hour, p.minute, p.second), t);
  }
}

TEST(Calendar, FormatStyles) {
  CountedString out;
  FormatUnixDate(800'000'000, 0, out);
  EXPECT_EQ(out, "09 May 95  06:13:20");
  EXPECT_EQ(out.size(), 19u);
  FormatUnixDate(800'000'000, 1, out);
  EXPECT_EQ(out, "05/09/95");
  FormatUnixDate(800'000'000, 2, out);
  EXPECT_EQ(out, "09/05/95");
  FormatUnixDate(800'000'000, 3, out);
  EXPECT_EQ(out, "95/05/09");
  FormatUnixDate(800'000'000, 4, out);
  EXPECT_EQ(out, "05-09-95");
  FormatUnixDate(800'000'000, 5, out);
  EXPECT_EQ(out, "06:13");
}

TEST(Calendar, FormatEpochAndYear2000) {
  CountedString out;
  FormatUnixDate(0, 0, out);
  EXPECT_EQ(out, "01 Jan 70  00:00:00");
  FormatUnixDate(0, 1, out);
  EXPECT_EQ(out, "01/01/70");
  FormatUnixDate(DateToUnix(2000, 12, 31, 23, 59, 59), 1, out);
  EXPECT_EQ(out, "12/31/00");
  FormatUnixDate(DateToUnix(2000, 2, 29, 0, 0, 0), 0, out);
  EXPECT_EQ(out, "29 Feb 00  00:00:00");
}

TEST(Calendar, FormatUnknownStyleLeavesDestination) {
  CountedString out = "unchanged";
  FormatUnixDate(800'000'000, 6, out);
  EXPECT_EQ(out, "unchanged");
  FormatUnixDate(800'000'000, 255, out);
  EXPECT_EQ(out, "unchanged");
}

TEST(Calendar, DaysSince1985) {
  EXPECT_EQ(DaysSince1985ToUnix(0), 473'385'600);
  EXPECT_EQ(DaysSince1985ToUnix(1), 473'472'000);
  EXPECT_EQ(SplitUnixTime(DaysSince1985ToUnix(0)), Parts(1985, 1, 1, 0, 0, 0));
  EXPECT_EQ(DaysSince1985ToUnix(19'376), 473'385'600 + 19'376 * 86'400);
  EXPECT_GT(DaysSince1985ToUnix(19'376), 0);
  // Beyond 19,376 the 32-bit result wraps.
  EXPECT_EQ(DaysSince1985ToUnix(65'535), static_cast<UnixTime>(65'535u * 86'400u + 473'385'600u));
}

TEST(Calendar, UnixNowReadsTheClock) {
  Host host;
  host.settings.fixed_now = DateTime{1995, 5, 9, 6, 13, 20};
  EXPECT_EQ(UnixNow(host), 800'000'000);
}

}  // namespace
}  // namespace korva
