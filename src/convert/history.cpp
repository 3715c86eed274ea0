// The system history: Renegade record i becomes Telegard record i.
#include "convert/history.h"

#include "console/pipe.h"
#include "convert/configuration_copy.h"
#include "convert/stages.h"

namespace korva {

namespace {

using namespace rows;

// The Telegard history record (target) from the Renegade one (source), built
// from zero bytes. The date text is carried over as it stands, never parsed.
constexpr CopyRow kHistoryRows[] = {
    Text(0, 0, 8), Zero(9, 8),   Word(17, 13), Zero(19, 8),  Word(27, 17),        Zero(29, 32),
    Word(61, 19),  Word(63, 21), Word(65, 23), Word(67, 25), WordSum(69, 27, 29),  // kept to 16
                                                                                   // bits
    Zero(71, 2),   Word(73, 31), Word(75, 33), Word(77, 35), Long(79, 37),        Long(83, 41),
    Zero(87, 16),
};
static_assert(RowsFit(kHistoryRows, RenegadeHistoryRecord::kSize, HistoryRecord::kSize));

}  // namespace

void ConvertHistory(Run& run) {
  Console& console = run.console;
  ClearWindow(console);
  WritePipeAt(console, 1, 1, "|03Processing: |11Converting system history (HISTORY.DAT)");
  WritePipeAt(console, 1, 3, "|07Date |08[        ]");

  File source = File::OpenRead(run.host, run.renegade_config.dataDir() + "HISTORY.DAT",
                               RenegadeHistoryRecord::kSize);
  TelegardStore& store = run.telegard;
  store.OpenHistory();  // it must exist: Telegard keeps one from its first day

  RenegadeHistoryRecord day;
  std::int64_t count = source.Size();
  for (std::int64_t i = 0; i < count; ++i) {
    source.Seek(i);
    source.Read(day.data(), 1);
    // No trailing blanks: a shorter date leaves the end of a longer one.
    WritePipeAt(console, 7, 3, "|15" + day.Text(0).substr(0, 8));
    HistoryRecord converted;
    ApplyCopyRows(kHistoryRows, day, converted);
    store.WriteHistoryRecord(static_cast<std::int32_t>(i), converted);
  }

  store.CloseHistory();
  source.Close();
  run.report.Say(std::to_string(count) + " history records converted");
}

}  // namespace korva
