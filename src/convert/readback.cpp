#include "convert/readback.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "convert/fileareas.h"
#include "convert/filelists.h"
#include "convert/message_area_records.h"
#include "convert/users.h"
#include "msgbase/jam.h"
#include "msgbase/squish.h"
#include "platform/host/dirsearch.h"
#include "platform/host/file.h"
#include "platform/host/ordered_work.h"
#include "records/record.h"
#include "telegard/store.h"

namespace korva {

namespace {

// A file read back in small pieces where it is asked for: the read-back's
// memory does not grow with the bases it checks. Reading beyond the end
// gives zero bytes (the checks then report what is missing).
class Piece {
 public:
  Piece(const Host& host, const std::string& dos_path) {
    if (!FileExists(host, dos_path)) return;
    file_ = File::OpenRead(host, dos_path, 1);
    size_ = file_.SizeInBytes();
  }
  bool exists() const { return file_.is_open(); }
  std::int64_t size() const { return size_; }
  // The header or record of type T at `offset`, zero where it lies past the end.
  template <typename T>
  T Read(std::int64_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::array<std::uint8_t, sizeof(T)> bytes{};
    if (exists() && offset >= 0 && offset < size_) {
      auto available = static_cast<std::size_t>(std::min<std::int64_t>(size_ - offset, sizeof(T)));
      file_.ReadAt(offset, bytes.data(), available);
    }
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
  }
  // Record n of a file of records of type T.
  template <typename T>
  T Record(std::int64_t n) {
    return Read<T>(n * static_cast<std::int64_t>(sizeof(T)));
  }
  // The number of whole records of type T the file holds.
  template <typename T>
  std::int64_t Records() const {
    return size_ / static_cast<std::int64_t>(sizeof(T));
  }

 private:
  File file_;
  std::int64_t size_ = 0;
};

// The byte offset of `field` inside a header read at `at`.
constexpr std::uint64_t At(std::int64_t at, std::size_t field) {
  return static_cast<std::uint64_t>(at) + field;
}

class Problems {
 public:
  explicit Problems(std::vector<std::string>& out) : out_(out) {}
  void Add(const std::string& file, std::uint64_t offset, const std::string& what) {
    out_.push_back(file + " at offset " + std::to_string(offset) + ": " + what);
  }

 private:
  std::vector<std::string>& out_;
};

// The records of type R in a file; -1 when there is no such file.
template <typename R>
std::int64_t RecordCount(const Host& host, const std::string& dos_path) {
  if (!FileExists(host, dos_path)) return -1;
  return File::OpenRead(host, dos_path, R::kSize).Size();
}

}  // namespace

std::vector<std::string> CheckJamBase(const Host& host, const std::string& base, long expected) {
  std::vector<std::string> out;
  Problems problems(out);
  const std::string jhr = base + ".JHR", jdt = base + ".JDT", jdx = base + ".JDX";
  Piece headers(host, jhr), index(host, jdx), text(host, jdt);
  const auto base_header = headers.Read<JamBaseHeader>(0);
  if (headers.size() < std::int64_t{sizeof(JamBaseHeader)} ||
      base_header.signature != kJamSignature) {
    problems.Add(jhr, 0, "no JAM base header");
    return out;
  }
  if (!text.exists()) problems.Add(jdt, 0, "the text file is missing");
  const std::uint32_t active = base_header.activeMsgs, base_number = base_header.baseMsgNum;
  const std::int64_t index_records = index.Records<JamIndexRecord>();
  if (expected >= 0 &&
      index.size() != std::int64_t{expected} * std::int64_t{sizeof(JamIndexRecord)}) {
    problems.Add(jdx, static_cast<std::uint64_t>(index.size()),
                 "the index holds " + std::to_string(index_records) + " records for " +
                     std::to_string(expected) + " messages written");
  }
  std::int64_t not_deleted = 0;
  bool walked = true;  // every message header followed to its end
  std::int64_t next_header = sizeof(JamBaseHeader);
  for (std::int64_t n = 0; n < index_records; ++n) {
    const std::int64_t offset = index.Record<JamIndexRecord>(n).hdrOffset;
    const auto header = headers.Read<JamMessageHeader>(offset);
    if (offset != next_header || offset + std::int64_t{sizeof(JamMessageHeader)} > headers.size() ||
        header.signature != kJamSignature) {
      problems.Add(
          jdx, At(n * std::int64_t{sizeof(JamIndexRecord)}, offsetof(JamIndexRecord, hdrOffset)),
          "index record " + std::to_string(n) + " does not point at the next message header");
      walked = false;
      break;
    }
    const std::uint32_t number = header.messageNumber;
    const std::uint64_t txt_offset = header.txtOffset, txt_len = header.txtLen;
    if ((header.attribute & jam_attribute::kDeleted) == 0) ++not_deleted;
    if (number != base_number + n) {
      problems.Add(jhr, At(offset, offsetof(JamMessageHeader, messageNumber)),
                   "MessageNumber " + std::to_string(number) + ", expected " +
                       std::to_string(base_number + n));
    }
    // The subfields fill SubfieldLen exactly.
    std::int64_t pos = offset + std::int64_t{sizeof(JamMessageHeader)};
    const std::int64_t end = pos + header.subfieldLen;
    while (pos + std::int64_t{sizeof(JamSubfieldHeader)} <= end && end <= headers.size()) {
      pos += std::int64_t{sizeof(JamSubfieldHeader)} + headers.Read<JamSubfieldHeader>(pos).datLen;
    }
    if (pos != end || end > headers.size()) {
      problems.Add(jhr, At(offset, offsetof(JamMessageHeader, subfieldLen)),
                   "the subfields do not add up to SubfieldLen");
      walked = false;
      break;
    }
    if (text.exists() && txt_offset + txt_len > static_cast<std::uint64_t>(text.size())) {
      problems.Add(jhr, At(offset, offsetof(JamMessageHeader, txtOffset)),
                   "the text lies beyond the end of " + jdt);
    }
    next_header = end;
  }
  if (out.empty() && next_header != headers.size()) {
    problems.Add(jhr, static_cast<std::uint64_t>(next_header), "bytes after the last message");
  }
  // ActiveMsgs counts the messages that are not deleted.
  if (walked && active != not_deleted) {
    problems.Add(jhr, offsetof(JamBaseHeader, activeMsgs),
                 "ActiveMsgs is " + std::to_string(active) + ", " + std::to_string(not_deleted) +
                     " messages are not deleted");
  }
  return out;
}

std::vector<std::string> CheckSquishBase(const Host& host, const std::string& base, long expected) {
  std::vector<std::string> out;
  Problems problems(out);
  const std::string sqd = base + ".SQD", sqi = base + ".SQI";
  Piece data(host, sqd), index(host, sqi);
  const auto base_header = data.Read<SquishBaseHeader>(0);
  if (data.size() < std::int64_t{sizeof(SquishBaseHeader)} ||
      base_header.len != sizeof(SquishBaseHeader)) {
    problems.Add(sqd, 0, "no Squish base header");
    return out;
  }
  const std::uint32_t count = base_header.num_msg;
  if (expected >= 0 && count != static_cast<std::uint32_t>(expected)) {
    problems.Add(sqd, offsetof(SquishBaseHeader, num_msg),
                 "num_msg is " + std::to_string(count) + ", " + std::to_string(expected) +
                     " messages were converted");
  }
  if (base_header.end_frame != data.size()) {
    problems.Add(sqd, offsetof(SquishBaseHeader, end_frame), "end_frame is not the file's size");
  }
  constexpr auto kIndexRecord = std::int64_t{sizeof(SquishIndexRecord)};
  if (index.size() != std::int64_t{count} * kIndexRecord) {
    problems.Add(sqi, static_cast<std::uint64_t>(index.size()),
                 "the index holds " + std::to_string(index.Records<SquishIndexRecord>()) +
                     " records for " + std::to_string(count) + " messages");
  }
  // Frames only ever move forward in a base korva wrote, so a frame at or
  // before the one it follows means a broken (or looping) chain.
  std::int64_t frame = base_header.begin_frame, previous = 0, last = 0;
  std::uint32_t n = 0;
  while (frame != 0) {
    const auto header = data.Read<SquishFrameHeader>(frame);
    if (frame + std::int64_t{sizeof(SquishFrameHeader)} > data.size() ||
        header.id != kSquishFrameId || (previous != 0 && frame <= previous)) {
      problems.Add(sqd, static_cast<std::uint64_t>(frame), "the frame chain is broken");
      return out;
    }
    if (header.prev_frame != previous) {
      problems.Add(sqd, At(frame, offsetof(SquishFrameHeader, prev_frame)), "prev_frame is wrong");
    }
    const std::int64_t length = header.frame_length;
    if (frame + std::int64_t{sizeof(SquishFrameHeader)} + length > data.size() ||
        header.msg_length != length) {
      problems.Add(sqd, At(frame, offsetof(SquishFrameHeader, frame_length)),
                   "the frame's length lies beyond the file");
    }
    if ((std::int64_t{n} + 1) * kIndexRecord <= index.size() &&
        index.Record<SquishIndexRecord>(n).ofs != frame) {
      problems.Add(
          sqi, static_cast<std::uint64_t>(std::int64_t{n} * kIndexRecord),
          "index record " + std::to_string(n) + " does not point at frame " + std::to_string(n));
    }
    previous = last = frame;
    frame = header.next_frame;
    ++n;
  }
  if (n != count) {
    problems.Add(
        sqd, offsetof(SquishBaseHeader, num_msg),
        "the chain holds " + std::to_string(n) + " frames for num_msg " + std::to_string(count));
  }
  if (base_header.last_frame != last) {
    problems.Add(sqd, offsetof(SquishBaseHeader, last_frame), "last_frame is not the last frame");
  }
  return out;
}

namespace {

// The file list of one area, checked against its Renegade list: as many
// files, and every description chain inside the .FBE file.
std::vector<std::string> CheckFileList(const Host& host, const RenegadeFileAreaRecord& area,
                                       const std::string& rg_data,
                                       const std::string& file_list_path) {
  std::vector<std::string> out;
  Problems problems(out);
  std::string dir = area.listInAreaDirectory() ? area.areaDirectory() : rg_data;
  std::string list_dir =
      (area.listInAreaDirectory() ? area.areaDirectory() : file_list_path).substr(0, 40);
  std::string fb = list_dir + area.fileName() + ".FB";
  std::string fbe = list_dir + area.fileName() + ".FBE";
  std::int64_t files = RecordCount<RenegadeFileEntry>(host, dir + area.fileName() + ".DIR");
  Piece entries(host, fb), chains(host, fbe);
  std::int64_t listed = entries.Records<TelegardFileEntry>();
  if (files >= 0 && listed != files) {
    problems.Add(
        fb, 0,
        std::to_string(listed) + " files for " + std::to_string(files) + " in the Renegade list");
  }
  std::int64_t records = chains.Records<TelegardDescriptionRecord>();
  // Follow a chain: each next record lies further on, the last holds -1.
  // The offset of the first next-record field that breaks that, if any.
  auto follow = [&](std::int64_t first) -> std::optional<std::uint64_t> {
    for (std::int64_t r = first; r >= 0;) {
      std::int64_t next = chains.Record<TelegardDescriptionRecord>(r).nextRecord();
      if (next != -1 && (next <= r || next >= records)) {
        return At(r * TelegardDescriptionRecord::kSize, tg::description::kNextRecord.offset);
      }
      r = next;
    }
    return std::nullopt;
  };
  // Every file without a description points at record 0 too: its chain
  // is followed once.
  std::optional<std::optional<std::uint64_t>> from_record_0;
  for (std::int64_t e = 0; e < listed; ++e) {
    std::int64_t first = entries.Record<TelegardFileEntry>(e).firstDescriptionRecord();
    if (first == 0 && records == 0) continue;
    if (first < 0 || first >= records) {
      problems.Add(fb,
                   At(e * TelegardFileEntry::kSize, tg::file_entry::kFirstDescriptionRecord.offset),
                   "the description chain starts outside " + fbe);
      continue;
    }
    std::optional<std::uint64_t> broken;
    if (first != 0) {
      broken = follow(first);
    } else {
      if (!from_record_0) from_record_0 = follow(0);
      broken = *from_record_0;
    }
    if (broken) problems.Add(fbe, *broken, "the chain's next record lies outside the file");
  }
  return out;
}

// The checks that do not depend on each other (a file list, a base), on
// a few threads when the run's volume may be shared between them; the
// problems of each come back in the checks' order, as if run in turn. A
// check that fails raises its error as in turn: the first in order.
using Check = std::function<std::vector<std::string>()>;
std::vector<std::string> RunChecks(const Run& run, const std::vector<Check>& checks) {
  // Each check holds a few read-ahead blocks while it runs: four threads
  // keep the run's peak memory where it was.
  const std::size_t threads = ThreadsFor(run.host, checks.size(), /*most=*/4);
  std::vector<std::vector<std::string>> found(checks.size());
  std::vector<std::string> out;
  auto take = [&](std::size_t n) { out.insert(out.end(), found[n].begin(), found[n].end()); };
  if (threads <= 1) {
    for (std::size_t n = 0; n < checks.size(); ++n) {
      found[n] = checks[n]();
      take(n);
    }
    return out;
  }
  // No check after a failed one is started: in turn, none would have run.
  OrderedWork work(run.host.threads(), checks.size(),
                   std::vector<std::ptrdiff_t>(checks.size(), -1), threads,
                   [&] { return [&](std::size_t n) { found[n] = checks[n](); }; });
  for (std::size_t n = 0; n < checks.size(); ++n) {
    if (std::exception_ptr error = work.Wait(n, [] {})) std::rethrow_exception(error);
    take(n);
  }
  return out;
}

}  // namespace

std::vector<std::string> ReadBack(const Run& run) {
  std::vector<std::string> out;
  Problems problems(out);
  const std::string rg_data = run.renegade_config.dataDir();
  const std::string tg_data = run.telegard.config().dataDir();
  const std::string file_list_path = run.telegard.config().fileListPath();

  std::int64_t users = RecordCount<RenegadeUserRecord>(run.host, rg_data + "USERS.DAT");
  std::int64_t tg_users = RecordCount<UserRecord>(run.host, tg_data + "USERS.DAT");
  // Exactly the users converted: the stage ends the file after its last one.
  const std::int64_t converted_users = std::max<std::int64_t>(users - 1, 0);
  if (users >= 0 && tg_users != converted_users) {
    problems.Add(tg_data + "USERS.DAT", 0,
                 std::to_string(tg_users) + " users for " + std::to_string(converted_users) +
                     " Renegade users");
  }
  std::int64_t areas = RecordCount<RenegadeFileAreaRecord>(run.host, rg_data + "FBASES.DAT");
  std::int64_t tg_areas = RecordCount<FileAreaRecord>(run.host, tg_data + "FAREAS.DAT");
  if (areas >= 0 && tg_areas != areas) {
    problems.Add(
        tg_data + "FAREAS.DAT", 0,
        std::to_string(tg_areas) + " file areas for " + std::to_string(areas) + " Renegade areas");
  }
  if (areas > 0) {
    // The areas are taken a batch at a time, so that what is held does not
    // grow with the areas.
    constexpr std::int64_t kAreasAtOnce = 256;
    File fbases = File::OpenRead(run.host, rg_data + "FBASES.DAT", RenegadeFileAreaRecord::kSize);
    std::vector<Check> file_lists;
    for (std::int64_t i = 0; i < areas; ++i) {
      RenegadeFileAreaRecord area;
      fbases.Read(area.data(), 1);
      file_lists.push_back([&run, area, &rg_data, &file_list_path] {
        return CheckFileList(run.host, area, rg_data, file_list_path);
      });
      if (static_cast<std::int64_t>(file_lists.size()) == kAreasAtOnce || i + 1 == areas) {
        std::vector<std::string> found = RunChecks(run, file_lists);
        out.insert(out.end(), found.begin(), found.end());
        file_lists.clear();
      }
    }
  }

  std::int64_t message_areas =
      RecordCount<RenegadeMessageAreaRecord>(run.host, rg_data + "MBASES.DAT");
  std::int64_t tg_message_areas = RecordCount<MessageAreaRecord>(run.host, tg_data + "MAREAS.DAT");
  if (message_areas >= 0 && tg_message_areas != message_areas + 1) {
    problems.Add(tg_data + "MAREAS.DAT", 0,
                 std::to_string(tg_message_areas) + " message areas for " +
                     std::to_string(message_areas) + " Renegade areas and the e-mail area");
  }
  std::vector<Check> bases;
  bases.reserve(run.report.bases.size());
  const std::string message_path = run.telegard.config().messagePath();
  for (const RunReport::Base& base : run.report.bases) {
    bases.push_back([&run, &base, &message_path] {
      std::string path = message_path + base.name;
      return base.format == 'S' ? CheckSquishBase(run.host, path, base.messages)
                                : CheckJamBase(run.host, path, base.messages);
    });
  }
  std::vector<std::string> found = RunChecks(run, bases);
  out.insert(out.end(), found.begin(), found.end());
  return out;
}

}  // namespace korva
