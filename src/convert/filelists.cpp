/*
 * Walks an area's Renegade file list once, from first record to last, and writes a Telegard entry
 * for each record plus a chain of description records where the extended text can be read. Each
 * entry is built from the fixed fields first, then given the number of its chain's first record,
 * and only then written. The running count of description records ties the two new files together:
 * it numbers the next chain and is stored in the entry that owns it. Screen and report output goes
 * through a progress object, so the conversion loop itself needs no Run.
 */
#include "convert/filelists.h"

#include <cstddef>
#include <cstdint>

#include "console/pipe.h"
#include "convert/configuration_copy.h"
#include "msgbase/calendar.h"
#include "platform/host/text.h"

namespace korva {

namespace {

using namespace rows;
namespace tg_entry = tg::file_entry;
namespace rg_entry = rg::file_entry;
namespace tg_description = tg::description;

// Texts and numbers carried over as they stand.
constexpr CopyRow kFileEntryCopies[] = {
    Text(tg_entry::kFileName, rg_entry::kFileName),
    Text(tg_entry::kDescription, rg_entry::kDescription),  // the first line
    Text(tg_entry::kUploader, rg_entry::kUploader),
    Word(tg_entry::kDownloads, rg_entry::kDownloads),
    Word(tg_entry::kFilePoints, rg_entry::kFilePoints),
};
static_assert(RowsFit(kFileEntryCopies, RenegadeFileEntry::kSize, TelegardFileEntry::kSize));

// The file flags start as bits 2 and 3; each source flag bit that is set
// then sets or clears one target bit.
constexpr std::uint8_t kFileFlagsStart = 0x0C;
struct FlagRule {
  int source_bit;
  int target_bit;
  bool set;
};
// No two rules share a target bit, so their order does not affect the result.
constexpr FlagRule kFileFlagRules[] = {
    {0, 2, false},
    {1, 4, true},
    {3, 5, true},
};

// The run's own screen and report.
class RunFileListProgress final : public FileListProgress {
 public:
  explicit RunFileListProgress(Run& run) : run_(run) {}
  // Leaves with_count at its default of false, so the count is drawn with file 1 only and stays on
  // screen for the rest of the area.
  void ShowFile(std::int64_t number, std::int64_t count, const std::string& name) override {
    ShowFileOnScreen(run_.console, number, count, name);
  }
  void Say(std::string line) override { run_.report.Say(std::move(line)); }
  void Warn(std::string line) override { run_.report.Warn(std::move(line)); }

 private:
  // Borrowed: the Run must outlive this object.
  Run& run_;
};

}  // namespace

// Number, count and name are padded to fixed widths so that a short value blanks out what a longer
// one left on the screen.
void ShowFileOnScreen(Console& console, std::int64_t number, std::int64_t count,
                      const std::string& name, bool with_count) {
  WritePipeAt(console, 12, 5,
              "|15" + PadLeft(NumberToText(static_cast<std::int32_t>(number)), ' ', 5));
  if (number == 1 || with_count) {  // the same for every file of the area
    WritePipeAt(console, 18, 5,
                "|15" + PadRight(NumberToText(static_cast<std::int32_t>(count)), ' ', 5));
  }
  WritePipeAt(console, 38, 5, "|15" + PadRight(name, ' ', 12));
}

TelegardFileEntry BuildFileEntry(const RenegadeFileEntry& source) {
  TelegardFileEntry target;
  ApplyCopyRows(kFileEntryCopies, source, target);

  target.SetU32(tg_entry::kFileSize.offset, source.fileSize());
  // The source's one date, a day count, fills both the upload date and the file date of the
  // target.
  const UnixTime date = DaysSince1985ToUnix(source.fileDate());
  target.SetI32(tg_entry::kUploadDate.offset, date);
  target.SetI32(tg_entry::kFileDate.offset, date);

  std::uint8_t flags = kFileFlagsStart;
  for (const FlagRule& rule : kFileFlagRules) {
    // Source bits without a rule are dropped. For example, source flags 0x0B (bits 0, 1 and 3)
    // take 0x0C to 0x08, then 0x18, then 0x38, and bit 1 changes nothing; source flags 0 leave
    // 0x0C.
    if (((source.flags() >> rule.source_bit) & 1) == 0) continue;
    const auto mask = static_cast<std::uint8_t>(1u << rule.target_bit);
    flags = rule.set ? static_cast<std::uint8_t>(flags | mask)
                     : static_cast<std::uint8_t>(flags & ~mask);
  }
  target.SetU8(tg_entry::kFlags.offset, flags);
  return target;
}

std::optional<std::vector<std::string>> ReadExtendedDescription(File& extended,
                                                                std::int64_t extended_records,
                                                                int lines_per_file,
                                                                std::int32_t group) {
  // In 64 bits: lines_per_file x group + lines_per_file must not wrap round
  // to a small number that would pass the test and read another file's lines.
  const std::int64_t first = std::int64_t{lines_per_file} * group;
  // With 10 lines per file, group 2 covers records 20 to 29, so it needs at least 30 records in
  // the file; with 29 the whole description is refused rather than read in part.
  if (group < 0 || first + lines_per_file > extended_records) return std::nullopt;

  std::vector<RenegadeDescriptionLine> records(static_cast<std::size_t>(lines_per_file));
  // The records are read straight into the array, so an object must be exactly as large as its
  // record on disk.
  static_assert(sizeof(RenegadeDescriptionLine) == RenegadeDescriptionLine::kSize);
  // The position counts description lines, not bytes, so the caller must have opened the file with
  // that record size.
  extended.Seek(first);
  extended.Read(records.data(), records.size());
  std::vector<std::string> lines;
  lines.reserve(records.size());
  for (const RenegadeDescriptionLine& line : records) {
    lines.push_back(line.Text(rg::extended_line::kLine.offset));
  }
  return lines;
}

std::vector<TelegardDescriptionRecord> BuildDescriptionChain(const std::string& file_name,
                                                             const std::vector<std::string>& lines,
                                                             std::int32_t first_record) {
  using namespace tg_description;
  // Starting with one record keeps back() valid and gives a description without lines its single
  // record.
  std::vector<TelegardDescriptionRecord> chain(1);
  chain.back().SetText(kFileName.offset, kFileName.capacity(), file_name);
  int slot = 0;
  for (const std::string& line : lines) {
    if (line.empty()) break;  // this line and every later one are dropped
    // A new record is opened only when another line is waiting, so exactly five lines fill one
    // record and leave no empty one behind it.
    if (slot == kLinesPerRecord) {
      // Taken before the chain grows, when its size is the index of the record about to be added.
      // With first_record 7, the sixth line links record 7 to 8 and the eleventh links 8 to 9.
      const auto next = first_record + static_cast<std::int32_t>(chain.size());
      chain.back().SetI32(kNextRecord.offset, next);
      chain.emplace_back();
      chain.back().SetText(kFileName.offset, kFileName.capacity(), file_name);
      slot = 0;
    }
    // Slots lie a whole field apart, while the text itself is limited to the field's capacity.
    chain.back().SetTextAt(kFirstLine.offset + kFirstLine.size * static_cast<std::size_t>(slot),
                           kFirstLine.capacity(), line);
    ++slot;
  }
  // The end mark is -1 because 0 is a real record number, that of the first record in the file.
  chain.back().SetI32(kNextRecord.offset, -1);
  return chain;
}

// The extended file is only lent to the conversion, which leaves it open so that the caller can
// pass it on for another area.
void ConvertFileList(Run& run, const RenegadeFileAreaRecord& area,
                     const FileAreaRecord& telegard_area, File& extended) {
  RunFileListProgress progress(run);
  ConvertFileList(run.host, {run.renegade_config.dataDir(), run.extended_lines_per_file, extended},
                  area, telegard_area, progress);
}

void ConvertFileList(const Host& host, const FileListSources& sources,
                     const RenegadeFileAreaRecord& area, const FileAreaRecord& telegard_area,
                     FileListProgress& progress) {
  File& extended = sources.extended;
  File list = File::OpenRead(host, RenegadeFileListName(area, sources.renegade_data),
                             RenegadeFileEntry::kSize);
  const std::string base_name = FileListBaseName(telegard_area);
  File entries = File::Create(host, base_name + ".FB", TelegardFileEntry::kSize);
  File descriptions = File::Create(host, base_name + ".FBE", TelegardDescriptionRecord::kSize);
  // No other program writes the new lists: their records go out in a few
  // large writes, not one a record.
  entries.HoldWrites(true);
  descriptions.HoldWrites(true);

  const int lines_per_file = sources.lines_per_file;
  const std::int64_t extended_records = extended.Size();
  const std::int64_t count = list.Size();  // a partial record at the end is none
  // Asked for while the list is still open; the warning itself waits until after the area's
  // summary line.
  const std::optional<std::string> partial = PartialRecordWarning(list);
  // The .FBE file is new and only appended to, so a record's number is the
  // count of records written before it.
  std::int32_t description_records = 0;
  std::int64_t without_description = 0;  // a group that lies beyond EXTENDED.DAT
  RenegadeFileEntry source;
  for (std::int64_t i = 0; i < count; ++i) {
    list.Seek(i);
    list.Read(source.data(), 1);
    progress.ShowFile(i + 1, count, source.fileName());

    TelegardFileEntry target = BuildFileEntry(source);
    auto lines = ReadExtendedDescription(extended, extended_records, lines_per_file,
                                         source.descriptionGroup());
    // Three cases: a readable group gets a chain, a group beyond the end of the file is counted
    // for the warning, and a negative group is passed over silently.
    if (lines) {
      auto chain = BuildDescriptionChain(source.fileName(), *lines, description_records);
      // Must come before the count is advanced. With 5 records already written and a chain of two,
      // the entry gets 5, the chain links 5 to 6, and the next chain starts at 7.
      target.SetI32(tg_entry::kFirstDescriptionRecord.offset, description_records);
      descriptions.Write(chain.data(), chain.size());
      description_records += static_cast<std::int32_t>(chain.size());
    } else if (source.descriptionGroup() >= 0) {
      ++without_description;
    }
    // Written whether or not a description was found, so entry i of the new list always belongs to
    // record i of the old one.
    entries.Write(target.data(), 1);
  }

  list.Close();
  entries.Close();
  descriptions.Close();
  progress.Say(area.fileName() + ": " + std::to_string(count) + " files, " +
               std::to_string(description_records) + " description records");
  if (partial) progress.Warn(area.fileName() + ": " + *partial);
  if (without_description > 0) {
    progress.Warn(area.fileName() + ": " + std::to_string(without_description) + " of " +
                  std::to_string(count) +
                  " files listed without their extended description, which lies beyond the end "
                  "of " +
                  ShownDosPath(extended.dos_path()));
  }
}

}  // namespace korva
