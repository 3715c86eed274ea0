#include "platform/terminal/signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace korva {
namespace {

volatile std::sig_atomic_t stops = 0;
extern "C" void CountStop(int) {
  stops = stops + 1;
}

// SIGTSTP counted instead of stopping the test, as the program's own handler
// stands in for the stop; put back at the end.
class CountedStops : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction count {};
    count.sa_handler = CountStop;
    sigemptyset(&count.sa_mask);
    sigaction(SIGTSTP, &count, &previous_);
    stops = 0;
  }
  void TearDown() override { sigaction(SIGTSTP, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

TEST_F(CountedStops, AStopWhileHeldIsMadeOnceWhenTheHoldEnds) {
  {
    const StopsHeld held;
    raise(SIGTSTP);
    raise(SIGTSTP);  // Ctrl-Z pressed twice: one stop
    EXPECT_EQ(stops, 0);
  }
  EXPECT_EQ(stops, 1);
  raise(SIGTSTP);  // the program's own handler is back
  EXPECT_EQ(stops, 2);
  {
    const StopsHeld held;  // none came: none is made
  }
  EXPECT_EQ(stops, 2);
}

TEST_F(CountedStops, AHoldWithinAHoldPassesTheStopToTheOuterOne) {
  {
    const StopsHeld outer;
    {
      const StopsHeld inner;
      raise(SIGTSTP);
    }
    EXPECT_EQ(stops, 0);
  }
  EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace korva
