// Message areas converted beside each other. When every area's format is
// known before the first public area is reached (--messages, an answer for
// each area on the command line, or a "for all" key at the e-mail area), the
// areas' messages are converted on the run's threads (OrderedJobs), each
// with writers of its own, while the stage goes through the areas in order
// as before: it shows an area, waits for that area's conversion (showing its
// message counter meanwhile), then shows and says what the conversion did,
// writes the area's record and goes on to the next. The screens, the
// MAREAS.DAT records, the report and every byte of every base are what
// converting the areas in turn makes.
//
// Two areas whose bases are one set of files (the same name in any case,
// ".\MA001" and "MA001", a link to the directory: BaseIdentity) are
// converted one after the other, as in turn, so that the later one replaces
// the earlier's base. When an area's conversion fails, no area after it is
// started; the areas already under way are finished, and the error is
// raised when the stage reaches the failed area, as in turn. Ctrl-C stops
// every thread at its next file operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/message_conversion.h"
#include "convert/run.h"
#include "platform/host/ordered_work.h"

namespace korva {

// One area to convert: its base name, the Renegade area kind, the format.
struct AreaJob {
  std::string name;
  std::uint16_t area_kind = 0;
  TargetFormat target = TargetFormat::kJam;
};

// What names the files of the Telegard base `name` (in the Telegard message
// directory) on this host: two areas of one identity write one base.
std::string BaseIdentity(const Host& host, const MessageDirectories& directories,
                         std::string_view name);

class ParallelAreas {
 public:
  // At most this many threads, whatever the processors: each holds a text
  // buffer and read-ahead blocks of its own.
  static constexpr std::size_t kMaxThreads = 6;

  // How many threads would convert `jobs` areas for `run` (ThreadsFor, at
  // most kMaxThreads).
  static std::size_t ThreadsFor(const Run& run, std::size_t jobs);

  // Starts converting `jobs` (every one JAM or Squish) on `threads` of the
  // run's threads. The run's writers lend their lock policy and offset
  // limit to the threads' own.
  ParallelAreas(Run& run, std::vector<AreaJob> jobs, std::size_t threads);
  ParallelAreas(const ParallelAreas&) = delete;
  ParallelAreas& operator=(const ParallelAreas&) = delete;
  // Lets no further job start and waits for those under way.
  ~ParallelAreas();

  // The next area, in the order of `jobs`: waits until its conversion is
  // done, showing its message counter on the run's screen meanwhile, then
  // shows and says on the run's screen and report what it did, and raises
  // its error, if it had one. `name` must be the job's name.
  void Finish(std::string_view name);

 private:
  struct Outcome;

  Run& run_;
  const MessageDirectories directories_;
  std::optional<OrderedJobs<AreaJob, Outcome>> work_;
};

}  // namespace korva
