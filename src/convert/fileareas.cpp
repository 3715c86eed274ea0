#include "convert/fileareas.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/pipe.h"
#include "convert/configuration_copy.h"
#include "convert/filelists.h"
#include "convert/parallel_lists.h"
#include "convert/stages.h"
#include "displaycode/translate.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/file.h"
#include "platform/host/ordered_work.h"
#include "platform/host/text.h"

namespace korva {

namespace {

using namespace rows;
namespace tg_area = tg::file_area;
namespace rg_area = rg::file_area;

// Texts carried over as they stand, each cut to its source field and then to
// its target field. The area directory has no fixed width in FBASES.DAT;
// Telegard keeps 40.
constexpr CopyRow kFileAreaTextCopies[] = {
    CutText(tg_area::kFileName, rg_area::kFileName),
    Text(tg_area::kAreaDirectory, rg_area::kAreaDirectory),  // read by its length byte
    CutText(tg_area::kAccess, rg_area::kAccess),
    CutText(tg_area::kUploadAccess, rg_area::kUploadAccess),
    CutText(tg_area::kDownloadAccess, rg_area::kDownloadAccess),
};
static_assert(RowsFit(kFileAreaTextCopies, RenegadeFileAreaRecord::kSize, FileAreaRecord::kSize));

// The area flags: (source bit, target bit). Bit 2 of the source says where
// the file list lies and is not carried over.
constexpr BitRow kFileAreaFlagBits[] = {
    SetsBit(rg_area::kFlags, 0, tg_area::kFlags, 0),
    SetsBit(rg_area::kFlags, 1, tg_area::kFlags, 1),
    SetsBit(rg_area::kFlags, 5, tg_area::kFlags, 3),
    SetsBit(rg_area::kFlags, 4, tg_area::kFlags, 4),
};

// Telegard's fixed access text of every area record.
constexpr Field kFixedTextFields[] = {tg_area::kSysopAccess, tg_area::kListAccess};
constexpr const char* kFixedText = "s255xL";

// The stage's screen: (row, text).
struct ScreenRow {
  int row;
  const char* text;
};
constexpr ScreenRow kScreenRows[] = {
    {1, "|03Processing: |11Converting file areas"},
    {3, "|07Area      |08[                                         ]"},
    {4, "|07Area #    |08[     |07/     |08]   |07File      |08[        ]"},
    {5, "|07File #    |08[     |07/     |08]   |07File Name |08[        .   |08]"},
};

std::string Cut(std::string text, std::size_t capacity) {
  if (text.size() > capacity) text.resize(capacity);
  return text;
}

void ShowArea(Console& console, const RenegadeFileAreaRecord& area, std::int64_t number,
              std::int64_t count) {
  WritePipeAt(console, 12, 3, "|15" + PadRight(StripColourCodes(area.areaName()), ' ', 40));
  WritePipeAt(console, 12, 4,
              "|15" + PadLeft(NumberToText(static_cast<std::int32_t>(number)), ' ', 5));
  if (number == 1) {  // the same for every area
    WritePipeAt(console, 18, 4,
                "|15" + PadRight(NumberToText(static_cast<std::int32_t>(count)), ' ', 5));
  }
  WritePipeAt(console, 38, 4, "|15" + PadRight(area.fileName(), ' ', 8));
}

}  // namespace

FileAreaRecord BuildFileAreaRecord(const RenegadeFileAreaRecord& source,
                                   const RenegadeConfig& renegade, const TelegardConfig& telegard,
                                   const ColourScheme& scheme) {
  FileAreaRecord target;
  // The colour translation lengthens the name, so the cut after it can push
  // the end of a long name out before the MCI translation sees it.
  constexpr Field kName = tg_area::kAreaName;
  std::string name = Cut(TranslateColourCodes(source.areaName(), scheme), kName.capacity());
  target.SetText(kName.offset, kName.capacity(), TranslateMciCodes(name));

  ApplyCopyRows(kFileAreaTextCopies, source, target);

  // Archiver 0 means the area has none, and a number above 8 names no entry
  // of the table: either way the area gets no archive extension in Telegard
  // (an empty text) rather than bytes from outside the archiver table.
  target.SetText(tg_area::kArchiverExtension.offset, tg_area::kArchiverExtension.capacity(),
                 renegade.archiverExtension(source.archiver()));

  ApplyBitRows(kFileAreaFlagBits, source, target);

  for (const Field& field : kFixedTextFields) {
    target.SetTextAt(field.offset, field.capacity(), kFixedText);
  }

  constexpr Field kList = tg_area::kFileListDirectory;
  target.SetText(kList.offset, kList.capacity(), telegard.fileListPath());
  if (source.listInAreaDirectory()) {
    target.SetText(kList.offset, kList.capacity(), source.areaDirectory());
  }
  return target;
}

std::string FileListDirectoryText(const RenegadeFileAreaRecord& area,
                                  const TelegardConfig& telegard) {
  return area.listInAreaDirectory() ? area.areaDirectory() : telegard.fileListPath();
}

std::string RenegadeFileListName(const RenegadeFileAreaRecord& area,
                                 const std::string& renegade_data) {
  return (area.listInAreaDirectory() ? area.areaDirectory() : renegade_data) + area.fileName() +
         ".DIR";
}

std::string TelegardFileListBase(const RenegadeFileAreaRecord& area,
                                 const TelegardConfig& telegard) {
  return FileListDirectoryText(area, telegard).substr(0, kFileAreaDirectoryCapacity) +
         area.fileName();
}

std::optional<RefusedPath> RefusedFileList(const RenegadeFileAreaRecord& area,
                                           const std::string& renegade_data,
                                           const TelegardConfig& telegard) {
  if (auto reason = RefusedBaseName(area.fileName())) {
    return RefusedPath{ShownDosPath(area.fileName()), *reason};
  }
  return FirstRefusedDosPath(
      {RenegadeFileListName(area, renegade_data), TelegardFileListBase(area, telegard) + ".FB"});
}

namespace {

// The place a directory text names on this host, for comparing two texts:
// the host path of the text followed by `name` (a directory field names a
// directory by itself; a file list directory is run together with the
// list's base name).
std::string PlaceNamed(const Host& host_of_run, const std::string& text, const std::string& name) {
  auto host = ResolveDosPath(host_of_run, text + name);
  return host ? UpperCase(*host) : UpperCase(text + name);
}

}  // namespace

std::vector<DirectoryCut> FileAreaDirectoryCuts(const Host& host,
                                                const RenegadeFileAreaRecord& area,
                                                const TelegardConfig& telegard) {
  struct Directory {
    const char* what;
    std::string whole;
    const char* from;
    std::string name;  // appended to the text to name the place
  };
  const Directory fields[] = {
      {"area directory", area.areaDirectory(), "the area's directory in Renegade", "\\"},
      {"file list directory", FileListDirectoryText(area, telegard),
       area.listInAreaDirectory() ? "the area's directory in Renegade"
                                  : "the file list path in CONFIG.TG",
       area.fileName() + ".FB"},
  };
  std::vector<DirectoryCut> cuts;
  for (const Directory& field : fields) {
    if (field.whole.size() <= kFileAreaDirectoryCapacity) continue;
    std::string cut = field.whole.substr(0, kFileAreaDirectoryCapacity);
    if (PlaceNamed(host, cut, field.name) == PlaceNamed(host, field.whole, field.name)) continue;
    cuts.push_back({field.what, field.from, field.whole, cut});
  }
  return cuts;
}

namespace {

// The areas are taken a batch at a time: what is held for the lists
// converted beside each other does not grow with the areas.
constexpr std::int64_t kAreasAtOnce = 256;
// Each thread holds EXTENDED.DAT and a list's three files open, with their
// read-ahead blocks and the writes held for the new lists (some 300 KB):
// four keep the run's peak memory where it was.
constexpr std::size_t kMostListThreads = 4;

// The lists of areas `first` to `last` (not included) that threads may
// convert beside each other, by area (-1: converted in turn, or skipped);
// none from the first area whose Renegade list is missing, which stops the
// run when reached, as in turn, with nothing of a later area written.
std::vector<std::ptrdiff_t> PlanLists(Run& run, File& areas, std::int64_t first, std::int64_t last,
                                      std::vector<ListJob>& jobs) {
  const std::string renegade_data = run.renegade_config.dataDir();
  std::vector<std::ptrdiff_t> job_of(static_cast<std::size_t>(last - first), -1);
  RenegadeFileAreaRecord area;
  for (std::int64_t i = first; i < last; ++i) {
    areas.Seek(i);
    areas.Read(area.data(), 1);
    if (RefusedFileList(area, renegade_data, run.telegard.config())) continue;
    if (!FileExists(run.host, RenegadeFileListName(area, renegade_data))) break;
    job_of[static_cast<std::size_t>(i - first)] = static_cast<std::ptrdiff_t>(jobs.size());
    jobs.push_back({area, BuildFileAreaRecord(area, run.renegade_config, run.telegard.config(),
                                              run.colour_scheme)});
  }
  return job_of;
}

}  // namespace

void ConvertFileAreas(Run& run) {
  Console& console = run.console;
  ClearWindow(console);
  for (const ScreenRow& line : kScreenRows) WritePipeAt(console, 1, line.row, line.text);

  const std::string renegade_data = run.renegade_config.dataDir();
  File areas =
      File::OpenRead(run.host, renegade_data + "FBASES.DAT", RenegadeFileAreaRecord::kSize);
  run.telegard.CreateFileAreas();
  File extended =
      File::OpenRead(run.host, renegade_data + "EXTENDED.DAT", RenegadeDescriptionLine::kSize);

  const std::int64_t count = areas.Size();
  run.report.WarnOfPartialRecord(areas);
  run.report.WarnOfPartialRecord(extended);
  const std::size_t threads =
      ThreadsFor(run.host, static_cast<std::size_t>(count), kMostListThreads);
  RenegadeFileAreaRecord area;
  for (std::int64_t first = 0; first < count; first += kAreasAtOnce) {
    const std::int64_t last = std::min(count, first + kAreasAtOnce);
    std::vector<ListJob> jobs;
    std::vector<std::ptrdiff_t> job_of;
    if (threads > 1) job_of = PlanLists(run, areas, first, last, jobs);
    std::optional<ParallelFileLists> lists;
    if (jobs.size() > 1) lists.emplace(run, std::move(jobs), threads);

    for (std::int64_t i = first; i < last; ++i) {
      areas.Seek(i);
      areas.Read(area.data(), 1);
      ShowArea(console, area, i + 1, count);
      const FileAreaRecord target =
          BuildFileAreaRecord(area, run.renegade_config, run.telegard.config(), run.colour_scheme);
      run.telegard.AppendFileAreaRecord(target);
      run.preview.file_areas.push_back(
          {"file area " + std::to_string(i + 1) + " (" + area.fileName() + ")", area.areaName(),
           target.TextAt(tg_area::kAreaName.offset)});
      for (const DirectoryCut& cut : FileAreaDirectoryCuts(run.host, area, run.telegard.config())) {
        run.report.Say("area " + std::to_string(i + 1) + " (" + area.fileName() + "): its " +
                       cut.what + " " + ShownDosPath(cut.whole) + " is cut to " +
                       ShownDosPath(cut.cut) + ", another directory: Telegard keeps 40 characters");
      }
      if (auto refused = RefusedFileList(area, renegade_data, run.telegard.config())) {
        // Never opened: the host would take it for another file, or one
        // outside the drive.
        const std::string what = "area " + std::to_string(i + 1) + " (" + area.fileName() + ")";
        WritePipeAt(console, 1, 7,
                    "|12" + PadRight("Skipped " + what + ": " + refused->reason, ' ', 79));
        run.report.Warn(what + ": its file list skipped, the path " + refused->shown +
                        " is refused: " + refused->reason);
        continue;
      }
      const std::size_t at = static_cast<std::size_t>(i - first);
      if (lists && at < job_of.size() && job_of[at] >= 0) {
        lists->Finish(static_cast<std::size_t>(job_of[at]), run);
      } else {
        ConvertFileList(run, area, target, extended);
      }
    }
  }

  run.telegard.CloseFileAreas();
  extended.Close();
  areas.Close();
  run.report.Say(std::to_string(count) + " file areas converted");
}

}  // namespace korva
