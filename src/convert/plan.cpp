#include "convert/plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "convert/fileareas.h"
#include "convert/filelists.h"
#include "convert/message_area_records.h"
#include "convert/message_conversion.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/file.h"
#include "platform/host/host.h"
#include "platform/host/ordered_work.h"
#include "platform/host/probe.h"
#include "platform/host/text.h"
#include "platform/host/volume.h"
#include "renegade/file_bounds.h"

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
    // Looked up in a set: a board of many areas, each with a directory of
    // its own, is planned in its time, not in the square of it.
    if (seen_.insert(dir).second) plan_.directories.push_back(dir);
  }

 private:
  RunPlan& plan_;
  std::unordered_set<std::string> seen_;  // plan_.directories, while the plan is made
};

// Reads every record of a Renegade list file, when it is there as an
// ordinary file no larger than a Renegade file can be (a FIFO, a device or
// a giant is never read: the check names it).
template <typename RecordType>
std::vector<RecordType> ReadAll(const Host& host, const std::string& path) {
  std::vector<RecordType> records;
  if (ProbePath(host, path).kind != PathProbe::kFile) return records;
  File file = File::OpenRead(host, path, RecordType::kSize);
  if (BeyondRenegadeBounds(file.SizeInBytes())) return records;
  std::int64_t count = file.Size();
  records.resize(static_cast<std::size_t>(count));
  for (auto& record : records) file.Read(record.data(), 1);
  return records;
}

// The names of the Renegade menus: every entry of the menu directory that
// matches *.MNU and is not a directory, in the directory search's order. An
// entry that is no ordinary file (a FIFO, a link to a device or to nowhere)
// is listed too, so that the check names it rather than the run passing
// over it.
std::vector<std::string> MenuNames(const Host& host, const std::string& menu_path) {
  std::vector<std::string> names = FindFiles(host, menu_path + "*.MNU");
  auto host_dir =
      menu_path.empty() ? std::optional<std::string>("./") : ResolveDosPath(host, menu_path);
  std::vector<std::string> entries;
  if (!host_dir || host.volume().ListDirectory(*host_dir, entries) != 0) return names;
  std::string prefix = *host_dir;
  if (prefix.back() != '/') prefix += '/';
  const std::size_t found = names.size();
  for (std::string& name : entries) {
    if (name.empty() || name[0] == '.' || !MatchesDosWildcard("*.MNU", name)) continue;
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(found), name) !=
        names.begin() + static_cast<std::ptrdiff_t>(found)) {
      continue;
    }
    struct stat status {};
    if (host.volume().Status(prefix + name, status) == 0 && S_ISDIR(status.st_mode)) continue;
    names.push_back(std::move(name));
  }
  if (names.size() == found) return names;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string ua = UpperCase(a), ub = UpperCase(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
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
    const auto refused = RefusedFileList(area, rg_data, tg);
    for (DirectoryCut& cut : FileAreaDirectoryCuts(run.host, area, tg)) {
      // A list that is skipped lands nowhere.
      if (refused && cut.what == "file list directory") continue;
      plan.cuts.push_back({area.fileName(), std::move(cut)});
    }
    if (refused) {
      // CONFIG.TG's file list path, refused whatever the area's record says.
      const bool from_configuration =
          !area.listInAreaDirectory() && RefusedFileName(tg.fileListPath() + "X.FB").has_value();
      plan.refused.push_back(
          {"file list of " + ShownDosPath(area.fileName()), *refused, from_configuration});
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
      const bool from_configuration = RefusedFileName(rg.messagePath() + "X.HDR").has_value() ||
                                      RefusedFileName(tg.messagePath() + "X.JHR").has_value();
      plan.refused.push_back(
          {"message base of " + ShownDosPath(base), *refused, from_configuration});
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

  for (const std::string& menu : MenuNames(run.host, rg.menuPath())) {
    b.Read(rg.menuPath() + menu, "Renegade menu " + menu);
    b.Write(tg.menuPath() + menu, "Telegard menu " + menu);
  }
  b.Directory(tg.menuPath());
  b.Directory(tg.messagePath());
  // The plan is kept for the whole run: none of the room it grew by.
  plan.files.shrink_to_fit();
  return plan;
}

// Does not look at known: a result for an unread EXTENDED.DAT says "both", so known has to be
// tested first.
std::string VersionFit::Said() const {
  if (fits_1005 && fits_1031) return "both 10-05 and 10-31";
  if (!fits_1005 && !fits_1031) return "neither 10-05 nor 10-31";
  return fits_1005 ? "10-05" : "10-31";
}

VersionFit FitRenegadeVersions(const Host& host, const RenegadeConfig& renegade) {
  VersionFit fit;
  const std::string rg_data = renegade.dataDir();
  const PathProbe extended = ProbePath(host, rg_data + "EXTENDED.DAT");
  if (extended.kind != PathProbe::kFile) return fit;  // the check says what is there
  File lines = File::OpenRead(host, rg_data + "EXTENDED.DAT", RenegadeDescriptionLine::kSize);
  fit.known = true;
  const std::int64_t bytes = lines.SizeInBytes();
  lines.Close();
  fit.lines = bytes / static_cast<std::int64_t>(RenegadeDescriptionLine::kSize);
  const bool whole = bytes % static_cast<std::int64_t>(RenegadeDescriptionLine::kSize) == 0;

  std::vector<std::string> lists;
  for (const auto& area : ReadAll<RenegadeFileAreaRecord>(host, rg_data + "FBASES.DAT")) {
    if (RefusedBaseName(area.fileName()) || RefusedDosPath(RenegadeFileListName(area, rg_data))) {
      continue;
    }
    std::string list = RenegadeFileListName(area, rg_data);
    if (ProbePath(host, list).kind != PathProbe::kFile) continue;
    // A list larger than a Renegade file can be is never read (the check
    // names it).
    if (BeyondRenegadeBounds(File::OpenRead(host, list, 1).SizeInBytes())) continue;
    lists.push_back(std::move(list));
  }
  // The highest group of each list; the lists are read on a few of the
  // run's threads (a large board's come to many megabytes).
  std::vector<std::int64_t> last_groups(lists.size(), -1);
  auto read_list = [&](std::size_t n) {
    File file = File::OpenRead(host, lists[n], RenegadeFileEntry::kSize);
    RenegadeFileEntry entry;
    // A batch at a time: a list of any length holds little memory.
    constexpr std::size_t kBatch = 128;
    std::vector<std::uint8_t> batch(kBatch * RenegadeFileEntry::kSize);
    for (;;) {
      std::size_t got = file.ReadSome(batch.data(), kBatch) / RenegadeFileEntry::kSize;
      for (std::size_t k = 0; k < got; ++k) {
        std::copy_n(batch.data() + k * RenegadeFileEntry::kSize, RenegadeFileEntry::kSize,
                    entry.data());
        last_groups[n] = std::max<std::int64_t>(last_groups[n], entry.descriptionGroup());
      }
      if (got < kBatch) break;
    }
  };
  const std::size_t threads = ThreadsFor(host, lists.size(), /*most=*/4);
  if (threads <= 1) {
    for (std::size_t n = 0; n < lists.size(); ++n) read_list(n);
  } else {
    // A list that cannot be read raises its error as in turn: the first.
    OrderedWork work(host.threads(), lists.size(), std::vector<std::ptrdiff_t>(lists.size(), -1),
                     threads, [&] { return read_list; });
    for (std::size_t n = 0; n < lists.size(); ++n) {
      if (std::exception_ptr error = work.Wait(n, [] {})) std::rethrow_exception(error);
    }
  }
  for (std::int64_t group : last_groups) fit.last_group = std::max(fit.last_group, group);
  auto fits = [&](std::int64_t per_file) {
    return whole && fit.lines % per_file == 0 && (fit.last_group + 1) * per_file <= fit.lines;
  };
  auto tight = [&](std::int64_t per_file) {
    return fits(per_file) && (fit.last_group + 1) * per_file == fit.lines;
  };
  fit.fits_1005 = fits(4);
  fit.fits_1031 = fits(9);
  if (fit.fits_1005 && fit.fits_1031 && tight(4) != tight(9)) {
    fit.fits_1005 = tight(4);
    fit.fits_1031 = tight(9);
  }
  return fit;
}

}  // namespace korva
