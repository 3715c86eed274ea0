/*
 * Splits the time of a run into phases, with the waits at prompts taken out. Begin ends one phase
 * and starts the next at a single clock reading, so no time falls between them. Lines does the
 * same sum on a copy, so it can be called in mid-run and changes nothing.
 */
#include "driver/phases.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/mapped_memory.h"

namespace korva {

namespace {

std::size_t Index(Phase phase) {
  return static_cast<std::size_t>(phase);
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

std::string Row(const char* name, double seconds) {
  char row[80];
  std::snprintf(row, sizeof row, "  %-20s (%s)\n", name, Seconds(seconds).c_str());
  return row;
}

}  // namespace

PhaseClock::PhaseClock(const Console& console, Clock::time_point started)
    : console_(console),
      started_(started),
      waited_at_start_(console.waited_seconds()),
      current_began_(started),
      current_waited_(console.waited_seconds()) {
  begun_[Index(Phase::kOptions)] = true;
}

void PhaseClock::Begin(Phase phase) noexcept {
  // What the last phase let go goes back to the host before the next grows.
  ReturnFreeMemory();
  // Read after the memory is returned, so that this work counts in the phase that ends.
  const Clock::time_point now = Clock::now();
  const double waited = console_.waited_seconds();
  const double elapsed = std::chrono::duration<double>(now - current_began_).count();
  // With 5.0 s elapsed and the console's total of waits grown from 1.0 to 3.0, the phase gets 3.0
  // s. The floor at zero keeps a phase from losing time already counted.
  seconds_[Index(current_)] += std::max(0.0, elapsed - (waited - current_waited_));
  current_ = phase;
  current_began_ = now;
  current_waited_ = waited;
  begun_[Index(phase)] = true;
}

std::string PhaseClock::Lines() const {
  const Clock::time_point now = Clock::now();
  const double waited = console_.waited_seconds();
  std::array<double, kPhaseCount> seconds = seconds_;
  const double elapsed = std::chrono::duration<double>(now - current_began_).count();
  seconds[Index(current_)] += std::max(0.0, elapsed - (waited - current_waited_));
  const double whole = std::chrono::duration<double>(now - started_).count();
  std::string lines = "Time of the whole run (" + Seconds(whole) + "), phase by phase:\n";
  for (std::size_t i = 0; i < kPhaseCount; ++i) {
    if (begun_[i]) lines += Row(kPhaseNames[i], seconds[i]);
  }
  return lines + Row("waiting at prompts", waited - waited_at_start_);
}

}  // namespace korva
