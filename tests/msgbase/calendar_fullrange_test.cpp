// The full-range round trip: UnixToDate then DateToUnix gives back
// every time from 0 to 2,147,483,647. Disabled by default (a few minutes of
// CPU, spread over all cores); run it with
//   build/msgbase_tests --gtest_also_run_disabled_tests --gtest_filter='CalendarFullRange.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "msgbase/calendar.h"

namespace korva {
namespace {

TEST(CalendarFullRange, DISABLED_RoundTripEverySecond) {
  constexpr std::int64_t kLast = 2'147'483'647;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::int64_t> first_failure{-1};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      std::int64_t begin = kLast / threads * w;
      std::int64_t end = w + 1 == threads ? kLast + 1 : kLast / threads * (w + 1);
      for (std::int64_t t = begin; t < end; ++t) {
        CalendarParts p = SplitUnixTime(static_cast<UnixTime>(t));
        if (DateToUnix(p.year, p.month, p.day, p.hour, p.minute, p.second) != t) {
          first_failure = t;
          return;
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(first_failure.load(), -1);
}

}  // namespace
}  // namespace korva
