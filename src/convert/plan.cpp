#include "convert/plan.h"

#include <algorithm>

#include "convert/fileareas.h"
#include "convert/message_area_records.h"
#include "convert/message_conversion.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/file.h"

namespace korva {

namespace {

constexpr const char* kJamExtensions[] = {".JHR", ".JDT", ".JDX", ".JLR"};
constexpr const char* kSquishExtensions[] = {".SQD", ".SQI", ".SQL"};

class PlanBuilder {
 public:
  explicit PlanBuilder(RunPlan& plan) : plan_(plan) {}

  void Read(const std::string& path, std::string what, bool required = true) {
    plan_.files.push_back({path, std::move(what), true, required, false});
  }
  void Write(const std::string& path, std::string what, bool required = false) {
    plan_.files.push_back({path, std::move(what), false, required, true});
    Directory(SplitDosPath(path).first);
  }
  void Directory(const std::string& dir) {
    if (dir.empty()) return;
    if (std::find(plan_.directories.begin(), plan_.directories.end(), dir) ==
        plan_.directories.end()) {
      plan_.directories.push_back(dir);
    }
  }

 private:
  RunPlan& plan_;
};

// Reads every record of a Renegade list file, when it is there.
template <typename RecordType>
std::vector<RecordType> ReadAll(const Host& host, const std::string& path) {
  std::vector<RecordType> records;
  if (!FileExists(host, path)) return records;
  File file = File::OpenRead(host, path, RecordType::kSize);
  std::int64_t count = file.Size();
  records.resize(static_cast<std::size_t>(count));
  for (auto& record : records) file.Read(record.data(), 1);
  return records;
}

}  // namespace

RunPlan PlanRun(const Run& run) {
  RunPlan plan;
  PlanBuilder b(plan);
  const RenegadeConfig& rg = run.renegade_config;
  const TelegardConfig& tg = run.telegard.config();
  const std::string rg_data = rg.dataDir();
  const std::string tg_data = tg.dataDir();

  b.Read(run.renegade_path + "RENEGADE.DAT", "Renegade configuration");
  b.Read(rg_data + "SCHEME.DAT", "Renegade colour scheme");
  b.Write(run.telegard_path + "CONFIG.TG", "Telegard configuration", true);
  b.Write(tg_data + "NETWORK.DAT", "Telegard network settings");
  if (FileExists(run.host, tg_data + "SYSTEM.DAT"))
    b.Write(tg_data + "SYSTEM.DAT", "Telegard system file");

  b.Read(rg_data + "USERS.DAT", "Renegade user list");
  b.Write(tg_data + "USERS.DAT", "Telegard user list");

  b.Read(rg_data + "FBASES.DAT", "Renegade file areas");
  b.Read(rg_data + "EXTENDED.DAT", "Renegade extended descriptions");
  b.Write(tg_data + "FAREAS.DAT", "Telegard file areas");
  for (const auto& area : ReadAll<RenegadeFileAreaRecord>(run.host, rg_data + "FBASES.DAT")) {
    for (DirectoryCut& cut : FileAreaDirectoryCuts(run.host, area, tg)) {
      plan.cuts.push_back({area.fileName(), std::move(cut)});
    }
    if (auto refused = RefusedFileList(area, rg_data, tg)) {
      plan.refused.push_back({"file list of " + ShownDosPath(area.fileName()), *refused});
      continue;
    }
    b.Read(RenegadeFileListName(area, rg_data), "file list of " + area.fileName());
    const std::string tg_list = TelegardFileListBase(area, tg);
    b.Write(tg_list + ".FB", "Telegard file list of " + area.fileName());
    b.Write(tg_list + ".FBE", "Telegard descriptions of " + area.fileName());
  }

  b.Read(rg_data + "MBASES.DAT", "Renegade message areas");
  b.Write(tg_data + "MAREAS.DAT", "Telegard message areas");
  std::vector<std::string> bases = {"EMAIL"};
  for (const auto& area : ReadAll<RenegadeMessageAreaRecord>(run.host, rg_data + "MBASES.DAT")) {
    bases.push_back(area.baseFileName());
  }
  plan.message_bases = bases;
  for (const std::string& base : bases) {
    if (auto refused = RefusedMessageBase(run, base)) {
      plan.refused.push_back({"message base of " + ShownDosPath(base), *refused});
      continue;
    }
    // A base whose files are missing is skipped, not an error.
    b.Read(rg.messagePath() + base + ".HDR", "message headers of " + base, false);
    b.Read(rg.messagePath() + base + ".DAT", "message texts of " + base, false);
    for (const char* ext : kJamExtensions)
      b.Write(tg.messagePath() + base + ext, "JAM base " + base);
    for (const char* ext : kSquishExtensions) {
      b.Write(tg.messagePath() + base + ext, "Squish base " + base);
    }
  }

  b.Read(rg_data + "HISTORY.DAT", "Renegade history");
  b.Write(tg_data + "HISTORY.DAT", "Telegard history", true);

  for (const std::string& menu : FindFiles(run.host, rg.menuPath() + "*.MNU")) {
    b.Read(rg.menuPath() + menu, "Renegade menu " + menu);
    b.Write(tg.menuPath() + menu, "Telegard menu " + menu);
  }
  b.Directory(tg.menuPath());
  b.Directory(tg.messagePath());
  return plan;
}

std::vector<std::string> ExistingWrittenFiles(const Host& host, const RunPlan& plan) {
  std::vector<std::string> existing;
  for (const PlannedFile& file : plan.files) {
    if (file.written && FileExists(host, file.dos_path) &&
        std::find(existing.begin(), existing.end(), file.dos_path) == existing.end()) {
      existing.push_back(file.dos_path);
    }
  }
  return existing;
}

}  // namespace korva
