// The time of each phase of a run, for the report. From korva's start to
// the report every moment lies in one phase, and the time waiting at a
// prompt for a key in a line of its own, so that the lines add up to the
// whole run.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "console/console.h"

namespace korva {

// The phases in the order a run goes through them.
enum class Phase {
  kOptions,       // the command line read and vetted, the terminal set up
  kConfirmation,  // the banner and "Proceed with conversion?"
  kSetUp,         // the installations found, RENEGADE.DAT and the version read
  kRecovery,      // the run lock taken, an earlier run's stopped commit finished
  kPlan,          // what the run will write, from CONFIG.TG as it is
  kCheck,         // the checks on the plan, the question on changed files
  kStaging,       // the staging volume installed over the plan's files
  kStages,        // the conversion stages, into the staged files
  kReadBack,      // the read-back of the staged files
  kLeftOvers,     // the other format's files and the earlier board's found
  kCommit,        // the staged files put in place
  kEnding,        // the run's last screen and lines made
  kRest,          // what follows (a dry run's files discarded, the lock let go)
};
inline constexpr std::size_t kPhaseCount = static_cast<std::size_t>(Phase::kRest) + 1;

// Each phase's name in the report, in the order of Phase.
inline constexpr std::array<const char*, kPhaseCount> kPhaseNames = {
    "options", "confirmation", "set-up",   "lock and recovery", "plan",
    "check",   "staging",      "stages",   "read-back",         "left-overs",
    "commit",  "ending",       "the rest",
};

class PhaseClock {
 public:
  using Clock = std::chrono::steady_clock;

  // The options phase runs from `started`, korva's start, to the first
  // Begin. The waits at the console's prompts from now on are left out of
  // the phases they come in.
  PhaseClock(const Console& console, Clock::time_point started);

  // Ends the phase that runs now and begins `phase` (a phase begun again
  // adds to its time). Never fails, so that it can end a phase that an
  // error leaves.
  void Begin(Phase phase) noexcept;

  // The report's lines, up to now: "Time of the whole run (7.270 s), phase
  // by phase:", then each phase begun, in their order, with its seconds
  // without the waits ("  options  (0.012 s)"), and last the waiting at
  // prompts.
  std::string Lines() const;

 private:
  const Console& console_;
  Clock::time_point started_;
  double waited_at_start_;
  Phase current_ = Phase::kOptions;
  Clock::time_point current_began_;
  double current_waited_;  // the console's waits when the current phase began
  std::array<double, kPhaseCount> seconds_{};
  std::array<bool, kPhaseCount> begun_{};
};

}  // namespace korva
