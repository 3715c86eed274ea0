// The message area stage: MAREAS.DAT from MBASES.DAT, the e-mail area first,
// and each area's messages moved into a JAM or Squish base as the sysop
// chooses at the format prompt.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/pipe.h"
#include "convert/message_area_records.h"
#include "convert/message_conversion.h"
#include "convert/parallel_areas.h"
#include "convert/stages.h"
#include "platform/host/dospath.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// The stage's memory of the prompt: the last key pressed. Once it is one of
// the keys for all remaining areas, no further prompt is shown.
class FormatChoice {
 public:
  explicit FormatChoice(const Answers& answers) : answers_(answers) {}

  // The key that decides the area with base `base_name`. An answer given on
  // the command line for that base decides it alone; otherwise the choice in
  // force for all remaining areas, then the command line's answer for every
  // area, and only then the prompt (drawn by `ask`). `how` is told how the
  // key was given, for the report's list of answers.
  const FormatKey& For(std::string_view base_name, const std::function<char()>& ask,
                       std::string& how) {
    auto own = answers_.area_formats.find(UpperCase(base_name));
    if (own != answers_.area_formats.end()) {
      how = "given with --area-format";
      return LookUpFormatKey(own->second);
    }
    // (With --messages no prompt is shown, so no key is typed.)
    if (answers_.all_areas_format) {
      how = "given with --messages";
      last_ = &LookUpFormatKey(*answers_.all_areas_format);
      return *last_;
    }
    if (last_ != nullptr && last_->for_all_remaining) {
      how = std::string("the key ") + last_->key + " typed at " + last_base_ +
            ", for all remaining areas";
      return *last_;
    }
    last_ = &LookUpFormatKey(ask());
    last_base_ = std::string(base_name);
    how = std::string("the key ") + last_->key + " typed at the prompt";
    return *last_;
  }

  // The key For would give the area with base `base_name` without asking;
  // nullptr when it would ask.
  const FormatKey* Known(std::string_view base_name) const {
    auto own = answers_.area_formats.find(UpperCase(base_name));
    if (own != answers_.area_formats.end()) return &LookUpFormatKey(own->second);
    if (last_ != nullptr && last_->for_all_remaining) return last_;
    if (answers_.all_areas_format) return &LookUpFormatKey(*answers_.all_areas_format);
    return nullptr;
  }

 private:
  const Answers& answers_;
  const FormatKey* last_ = nullptr;
  std::string last_base_;  // the area whose prompt last_ was typed at
};

// The report's line of the answer that decided an area's format.
void TellFormat(Run& run, std::string_view base_name, const FormatKey& key,
                const std::string& how) {
  const char* format = key.target == TargetFormat::kJam      ? "JAM"
                       : key.target == TargetFormat::kSquish ? "Squish"
                                                             : "not converted";
  run.report.Answered("Format of " + std::string(base_name), format, how);
}

// The public areas' conversions on several threads, when every area's key
// is known without a prompt and more than one thread would run; otherwise
// nothing, and each area is converted in turn.
std::optional<ParallelAreas> StartParallelAreas(Run& run, File& areas, std::int64_t count,
                                                const FormatChoice& choice) {
  std::vector<AreaJob> jobs;
  RenegadeMessageAreaRecord area;
  for (std::int64_t i = 0; i < count; ++i) {
    areas.ReadAt(i * static_cast<std::int64_t>(RenegadeMessageAreaRecord::kSize), area.data(),
                 RenegadeMessageAreaRecord::kSize);
    const FormatKey* key = choice.Known(area.baseFileName());
    if (key == nullptr) return std::nullopt;
    if (key->target != TargetFormat::kNone) {
      jobs.push_back({area.baseFileName(), area.areaKind(), key->target});
    }
  }
  std::size_t threads = ParallelAreas::ThreadsFor(run, jobs.size());
  if (threads <= 1) return std::nullopt;
  return std::optional<ParallelAreas>(std::in_place, run, std::move(jobs), threads);
}

// The bases the stage has written, to say when a later area's base replaces
// an earlier one's: two base names that lead to the same files (in another
// case, ".\\MA001" beside "MA001", through a link). Only names whose last
// parts are alike are looked up on the host.
class WrittenBases {
 public:
  explicit WrittenBases(Run& run) : run_(run), directories_(MessageDirectoriesOf(run)) {}

  // Area `number` (as shown) has just written the last of the run's bases.
  void Wrote(std::int64_t number, const std::string& name) {
    const RunReport::Base& base = run_.report.bases.back();
    std::vector<Entry>& alike = written_[UpperCase(SplitDosPath(name).second)];
    std::optional<std::string> identity;
    for (auto earlier = alike.begin(); earlier != alike.end(); ++earlier) {
      if (!identity) identity = BaseIdentity(run_.host, directories_, name);
      if (!earlier->identity) {
        earlier->identity = BaseIdentity(run_.host, directories_, earlier->name);
      }
      if (*earlier->identity != *identity) continue;
      const std::string what = "area " + std::to_string(number) + " (" + ShownDosPath(name) + ")";
      const std::string theirs =
          "area " + std::to_string(earlier->number) + " (" + ShownDosPath(earlier->name) + ")";
      if (earlier->format == base.format) {
        Tell(what + ": its base replaced the one " + theirs + " wrote, the same files");
        // Only the later base is there to read back.
        Forget(earlier->base);
        alike.erase(earlier);
      } else {
        Tell(what + ": its " + FormatName(base.format) + " base is beside the " +
             FormatName(earlier->format) + " base of " + theirs + ", of the same name");
      }
      break;
    }
    alike.push_back({number, name, std::move(identity), base.format, run_.report.bases.size() - 1});
  }

 private:
  struct Entry {
    std::int64_t number;
    std::string name;
    std::optional<std::string> identity;  // looked up when needed
    char format;
    std::size_t base;  // its place in run_.report.bases
  };

  static std::string FormatName(char format) { return format == 'S' ? "Squish" : "JAM"; }
  void Tell(const std::string& line) {
    run_.report.Say(line);
    WritePipeAt(run_.console, 1, 19, "|14" + PadRight(line, ' ', 79));
  }
  // The report's base `at` goes; those after it move up. Rare: only a base
  // written twice.
  void Forget(std::size_t at) {
    run_.report.bases.erase(run_.report.bases.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& [key, entries] : written_) {
      for (Entry& entry : entries) {
        if (entry.base > at) --entry.base;
      }
    }
  }

  Run& run_;
  const MessageDirectories directories_;
  // By the last part of the base name, upper-cased: only such names can be
  // one base.
  std::unordered_map<std::string, std::vector<Entry>> written_;
};

}  // namespace

void ConvertMessageAreas(Run& run) {
  Console& console = run.console;
  ShowMessageAreaScreen(console);
  FormatChoice choice(run.answers);

  File areas = File::OpenRead(run.host, run.renegade_config.dataDir() + "MBASES.DAT",
                              RenegadeMessageAreaRecord::kSize);
  std::int64_t count = areas.Size();
  run.report.WarnOfPartialRecord(areas);
  run.telegard.OpenMessageAreas();

  // The e-mail area: its prompt is always shown.
  ShowMessageAreaScreen(console);
  ShowEmailArea(console, count);
  std::string how;
  const FormatKey& email = choice.For(
      kEmailBaseName,
      [&] {
        char key = ChooseBaseFormat(console);
        ShowMessageAreaScreen(console);
        ShowEmailArea(console, count);
        return key;
      },
      how);
  TellFormat(run, kEmailBaseName, email, how);
  // One record carries over from area to area (see BuildMessageAreaRecord).
  MessageAreaRecord record = BuildEmailAreaRecord(run, email.key);
  if (email.target == TargetFormat::kNone) {
    run.report.Warn(std::string(kEmailBaseName) + ": not converted, as chosen");
  }
  std::optional<ParallelAreas> parallel = StartParallelAreas(run, areas, count, choice);
  WrittenBases written(run);

  RenegadeMessageAreaRecord area;
  for (std::int64_t i = 0; i < count; ++i) {
    areas.ReadAt(i * static_cast<std::int64_t>(RenegadeMessageAreaRecord::kSize), area.data(),
                 RenegadeMessageAreaRecord::kSize);
    const FormatKey& key = choice.For(
        area.baseFileName(),
        [&] {
          ShowMessageArea(console, area, i, count);
          char pressed = ChooseBaseFormat(console);
          ShowMessageAreaScreen(console);
          return pressed;
        },
        how);
    TellFormat(run, area.baseFileName(), key, how);
    ShowMessageArea(console, area, i, count);
    BuildMessageAreaRecord(run, area, record);
    run.preview.message_areas.push_back(
        {"message area " + std::to_string(i + 1) + " (" + area.baseFileName() + ")",
         area.areaName(), record.Text(tg::message_area::kAreaName.offset)});
    record.SetU8(tg::message_area::kBaseFormat.offset, key.base_format);
    if (key.target == TargetFormat::kNone) {
      run.report.Warn(area.baseFileName() + ": not converted, as chosen");
    }
    const std::string base_name = record.Text(tg::message_area::kBaseFileName.offset);
    const std::size_t bases_before = run.report.bases.size();
    if (parallel && key.target != TargetFormat::kNone) {
      parallel->Finish(base_name);
    } else {
      ConvertAreaMessages(run, key, base_name, area.areaKind());
    }
    if (run.report.bases.size() > bases_before) written.Wrote(i + 1, base_name);
    run.telegard.WriteMessageAreaRecord(static_cast<std::int32_t>(i + 1), record);
  }

  parallel.reset();
  areas.Close();
  run.telegard.CloseMessageAreas();
  run.report.Say(std::to_string(count) +
                 " message areas and the e-mail area written to MAREAS.DAT");
}

}  // namespace korva
