// The system history: Renegade record i becomes Telegard record i.
#include "convert/history.h"

#include "console/pipe.h"
#include "convert/configuration_copy.h"
#include "convert/stages.h"

namespace korva {

namespace {

using namespace rows;

namespace tg_history = tg::history;
namespace rg_history = rg::history;

// The Telegard history record (target) from the Renegade one (source), built
// from zero bytes. The date text is carried over as it stands, never parsed.
constexpr CopyRow kHistoryRows[] = {
    Text(tg_history::kDate, rg_history::kDate),
    Zero(tg_history::kNodeCounts),
    Word(tg_history::kActive, rg_history::kActive),
    Zero(tg_history::kNewUserCounts),
    Word(tg_history::kCallers, rg_history::kCallers),
    Zero(tg_history::kHourlyUsage),
    Word(tg_history::kPosts, rg_history::kPosts),
    Word(tg_history::kEmail, rg_history::kEmail),
    Word(tg_history::kFeedback, rg_history::kFeedback),
    Word(tg_history::kErrors, rg_history::kErrors),
    // Kept to 16 bits.
    WordSum(tg_history::kDownloads, rg_history::kDownloads, rg_history::kNetDownloads),
    Zero(tg_history::kPrivateDownloads),
    Word(tg_history::kUploads, rg_history::kUploads),
    Word(tg_history::kUsage, rg_history::kUsage),
    Word(tg_history::kHangups, rg_history::kHangups),
    Long(tg_history::kUploadedK, rg_history::kUploadedK),
    Long(tg_history::kDownloadedK, rg_history::kDownloadedK),
    Zero(tg_history::kReserved),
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
    WritePipeAt(console, 7, 3,
                "|15" + day.Text(rg_history::kDate.offset).substr(0, rg_history::kDate.capacity()));
    HistoryRecord converted;
    ApplyCopyRows(kHistoryRows, day, converted);
    store.WriteHistoryRecord(static_cast<std::int32_t>(i), converted);
  }

  store.CloseHistory();
  source.Close();
  run.report.Say(std::to_string(count) + " history records converted");
}

}  // namespace korva
