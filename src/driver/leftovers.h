// What a run finds in the Telegard directories that it did not write: the
// files of a message base in the format it did not write it in (left by an
// earlier run in the other format), and the message bases and menus of an
// earlier board that this run writes no longer. The last screen gives their
// count and size, the report lists them; --remove-leftovers removes the
// first kind in the run's own commit.
#pragma once

#include <string>
#include <vector>

#include "convert/plan.h"
#include "convert/run.h"

namespace korva {

struct LeftOverFile {
  std::string dos_path;
  std::string host_path;  // empty when it does not resolve
  long long bytes = 0;
};

struct LeftOvers {
  // The other format's files of the bases this run wrote.
  std::vector<LeftOverFile> other_format;
  // Files of message bases (JAM or Squish) whose base this run did not write.
  std::vector<LeftOverFile> earlier_bases;
  // Menus in the Telegard menu directory that this run did not write.
  std::vector<LeftOverFile> earlier_menus;

  bool empty() const {
    return other_format.empty() && earlier_bases.empty() && earlier_menus.empty();
  }
};

// Looks in the Telegard message and menu directories, through the run's
// volume, once the stages have run (run.report.bases holds what they wrote):
// each directory is listed once, and only the names it holds are looked at.
LeftOvers FindLeftOvers(const Run& run, const RunPlan& plan);

// The count and the bytes of a list, "24 files, 1,234,567 bytes".
std::string FilesAndBytes(const std::vector<LeftOverFile>& files);
// The number of bases among the files of `earlier_bases`.
std::size_t BaseCount(const std::vector<LeftOverFile>& files);

// What the end of the run says of them: a line or two of counts for the
// last screen, the lists for the report, and, when there is no report to
// hold them, the lists for the screen above the warnings (so that the
// screen still ends with the warnings and the counts). `removed` are the other format's files that
// --remove-leftovers removed in the commit, kept in the safety folder when
// `kept` is true (a dry run says what its commit would remove).
struct LeftOverLines {
  std::string screen;  // the counts
  std::string report;
  std::string above;  // the lists, when there is no report
};
LeftOverLines LeftOverEnding(const LeftOvers& left, const std::vector<LeftOverFile>& removed,
                             bool kept, bool dry_run, const std::string& report_place);

}  // namespace korva
