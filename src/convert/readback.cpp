#include "convert/readback.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "convert/fileareas.h"
#include "platform/dirsearch.h"
#include "platform/file.h"
#include "platform/record.h"

namespace korva {

namespace {

// A file read back in small pieces where it is asked for: the read-back's
// memory does not grow with the bases it checks. Reading beyond the end
// gives zero bytes (the checks then report what is missing).
class Piece {
 public:
  explicit Piece(const std::string& dos_path) {
    if (!FileExists(dos_path)) return;
    file_ = File::OpenRead(dos_path, 1);
    size_ = file_.SizeInBytes();
  }
  bool exists() const { return file_.is_open(); }
  std::int64_t size() const { return size_; }
  // `bytes` bytes at `offset` (at most 32), zero past the end.
  const std::uint8_t* At(std::int64_t offset, std::size_t bytes) {
    std::fill(std::begin(buffer_), std::end(buffer_), 0);
    if (exists() && offset >= 0 && offset < size_) {
      auto available = static_cast<std::size_t>(std::min<std::int64_t>(size_ - offset, bytes));
      file_.ReadAt(offset, buffer_, available);
    }
    return buffer_;
  }
  std::uint32_t U32(std::int64_t offset) { return GetU32(At(offset, 4)); }
  std::uint16_t U16(std::int64_t offset) { return GetU16(At(offset, 2)); }

 private:
  File file_;
  std::int64_t size_ = 0;
  std::uint8_t buffer_[32];
};

class Problems {
 public:
  explicit Problems(std::vector<std::string>& out) : out_(out) {}
  void Add(const std::string& file, std::uint64_t offset, const std::string& what) {
    out_.push_back(file + " at offset " + std::to_string(offset) + ": " + what);
  }

 private:
  std::vector<std::string>& out_;
};

std::int64_t RecordCount(const std::string& dos_path, std::size_t size) {
  if (!FileExists(dos_path)) return -1;
  return File::OpenRead(dos_path, size).Size();
}

constexpr std::uint32_t kFrameSignature = 0xAFAE4453;
constexpr std::uint32_t kJamSignature = 0x004D414A;  // "JAM" and a 0 byte
constexpr std::uint32_t kJamDeleted = 0x80000000;    // MSG_DELETED

}  // namespace

std::vector<std::string> CheckJamBase(const std::string& base, long expected) {
  std::vector<std::string> out;
  Problems problems(out);
  const std::string jhr = base + ".JHR", jdt = base + ".JDT", jdx = base + ".JDX";
  Piece header(jhr), index(jdx), text(jdt);
  if (header.size() < 1024 || header.U32(0) != kJamSignature) {
    problems.Add(jhr, 0, "no JAM base header");
    return out;
  }
  if (!text.exists()) problems.Add(jdt, 0, "the text file is missing");
  std::uint32_t active = header.U32(12), base_number = header.U32(20);
  std::int64_t index_records = index.size() / 8;
  if (expected >= 0 && index.size() != std::int64_t{expected} * 8) {
    problems.Add(jdx, static_cast<std::uint64_t>(index.size()),
                 "the index holds " + std::to_string(index_records) + " records for " +
                     std::to_string(expected) + " messages written");
  }
  std::int64_t not_deleted = 0;
  bool walked = true;  // every message header followed to its end
  std::int64_t next_header = 1024;
  for (std::int64_t n = 0; n < index_records; ++n) {
    std::int64_t offset = index.U32(n * 8 + 4);
    if (offset != next_header || offset + 76 > header.size() ||
        header.U32(offset) != kJamSignature) {
      problems.Add(
          jdx, static_cast<std::uint64_t>(n * 8 + 4),
          "index record " + std::to_string(n) + " does not point at the next message header");
      walked = false;
      break;
    }
    std::uint32_t subfields = header.U32(offset + 8);
    std::uint32_t number = header.U32(offset + 48);
    std::uint64_t txt_offset = header.U32(offset + 60), txt_len = header.U32(offset + 64);
    if ((header.U32(offset + 52) & kJamDeleted) == 0) ++not_deleted;
    if (number != base_number + n) {
      problems.Add(jhr, static_cast<std::uint64_t>(offset + 48),
                   "MessageNumber " + std::to_string(number) + ", expected " +
                       std::to_string(base_number + n));
    }
    // The subfields fill SubfieldLen exactly.
    std::int64_t pos = offset + 76, end = pos + subfields;
    while (pos + 8 <= end && end <= header.size()) pos += 8 + header.U32(pos + 4);
    if (pos != end || end > header.size()) {
      problems.Add(jhr, static_cast<std::uint64_t>(offset + 8),
                   "the subfields do not add up to SubfieldLen");
      walked = false;
      break;
    }
    if (text.exists() && txt_offset + txt_len > static_cast<std::uint64_t>(text.size())) {
      problems.Add(jhr, static_cast<std::uint64_t>(offset + 60),
                   "the text lies beyond the end of " + jdt);
    }
    next_header = end;
  }
  if (out.empty() && next_header != header.size()) {
    problems.Add(jhr, static_cast<std::uint64_t>(next_header), "bytes after the last message");
  }
  // ActiveMsgs counts the messages that are not deleted.
  if (walked && active != not_deleted) {
    problems.Add(jhr, 12,
                 "ActiveMsgs is " + std::to_string(active) + ", " + std::to_string(not_deleted) +
                     " messages are not deleted");
  }
  return out;
}

std::vector<std::string> CheckSquishBase(const std::string& base, long expected) {
  std::vector<std::string> out;
  Problems problems(out);
  const std::string sqd = base + ".SQD", sqi = base + ".SQI";
  Piece data(sqd), index(sqi);
  if (data.size() < 256 || data.U16(0) != 256) {
    problems.Add(sqd, 0, "no Squish base header");
    return out;
  }
  std::uint32_t count = data.U32(4);
  if (expected >= 0 && count != static_cast<std::uint32_t>(expected)) {
    problems.Add(sqd, 4,
                 "num_msg is " + std::to_string(count) + ", " + std::to_string(expected) +
                     " messages were converted");
  }
  if (data.U32(120) != data.size()) problems.Add(sqd, 120, "end_frame is not the file's size");
  if (index.size() != std::int64_t{count} * 12) {
    problems.Add(sqi, static_cast<std::uint64_t>(index.size()),
                 "the index holds " + std::to_string(index.size() / 12) + " records for " +
                     std::to_string(count) + " messages");
  }
  // Frames only ever move forward in a base korva wrote, so a frame at or
  // before the one it follows means a broken (or looping) chain.
  std::int64_t frame = data.U32(104), previous = 0, last = 0;
  std::uint32_t n = 0;
  while (frame != 0) {
    if (frame + 28 > data.size() || data.U32(frame) != kFrameSignature ||
        (previous != 0 && frame <= previous)) {
      problems.Add(sqd, static_cast<std::uint64_t>(frame), "the frame chain is broken");
      return out;
    }
    if (data.U32(frame + 8) != previous) {
      problems.Add(sqd, static_cast<std::uint64_t>(frame + 8), "prev_frame is wrong");
    }
    std::int64_t length = data.U32(frame + 12);
    if (frame + 28 + length > data.size() || data.U32(frame + 16) != length) {
      problems.Add(sqd, static_cast<std::uint64_t>(frame + 12),
                   "the frame's length lies beyond the file");
    }
    if (std::int64_t{n} * 12 + 12 <= index.size() && index.U32(std::int64_t{n} * 12) != frame) {
      problems.Add(
          sqi, std::uint64_t{n} * 12,
          "index record " + std::to_string(n) + " does not point at frame " + std::to_string(n));
    }
    previous = last = frame;
    frame = data.U32(frame + 4);
    ++n;
  }
  if (n != count) {
    problems.Add(
        sqd, 4,
        "the chain holds " + std::to_string(n) + " frames for num_msg " + std::to_string(count));
  }
  if (data.U32(108) != last) problems.Add(sqd, 108, "last_frame is not the last frame");
  return out;
}

std::vector<std::string> ReadBack(const Run& run) {
  std::vector<std::string> out;
  Problems problems(out);
  const std::string rg_data = run.renegade_config.dataDir();
  const std::string tg_data = run.telegard.config.dataDir();

  std::int64_t users = RecordCount(rg_data + "USERS.DAT", 1567);
  std::int64_t tg_users = RecordCount(tg_data + "USERS.DAT", 694);
  if (users > 1 && tg_users < users - 1) {
    problems.Add(
        tg_data + "USERS.DAT", 0,
        std::to_string(tg_users) + " users for " + std::to_string(users - 1) + " Renegade users");
  }
  std::int64_t areas = RecordCount(rg_data + "FBASES.DAT", RenegadeFileAreaRecord::kSize);
  std::int64_t tg_areas = RecordCount(tg_data + "FAREAS.DAT", 411);
  if (areas >= 0 && tg_areas != areas) {
    problems.Add(
        tg_data + "FAREAS.DAT", 0,
        std::to_string(tg_areas) + " file areas for " + std::to_string(areas) + " Renegade areas");
  }
  if (areas > 0) {
    File fbases = File::OpenRead(rg_data + "FBASES.DAT", RenegadeFileAreaRecord::kSize);
    for (std::int64_t i = 0; i < areas; ++i) {
      RenegadeFileAreaRecord area;
      fbases.Read(area.data(), 1);
      std::string dir = area.listInAreaDirectory() ? area.areaDirectory() : rg_data;
      std::string list_dir =
          (area.listInAreaDirectory() ? area.areaDirectory() : run.telegard.config.fileListPath())
              .substr(0, 40);
      std::string fb = list_dir + area.fileName() + ".FB";
      std::string fbe = list_dir + area.fileName() + ".FBE";
      std::int64_t files = RecordCount(dir + area.fileName() + ".DIR", 146);
      Piece entries(fb), chains(fbe);
      std::int64_t listed = entries.size() / 145;
      if (files >= 0 && listed != files) {
        problems.Add(fb, 0,
                     std::to_string(listed) + " files for " + std::to_string(files) +
                         " in the Renegade list");
      }
      std::int64_t records = chains.size() / 257;
      for (std::int64_t e = 0; e < listed; ++e) {
        std::int64_t first = static_cast<std::int32_t>(entries.U32(e * 145 + 59));
        if (first == 0 && records == 0) continue;
        if (first < 0 || first >= records) {
          problems.Add(fb, static_cast<std::uint64_t>(e * 145 + 59),
                       "the description chain starts outside " + fbe);
          continue;
        }
        // Follow the chain: each next record lies further on, the last holds -1.
        for (std::int64_t r = first; r >= 0;) {
          std::int64_t at = r * 257;
          std::int64_t next = static_cast<std::int32_t>(chains.U32(at + 243));
          if (next != -1 && (next <= r || next >= records)) {
            problems.Add(fbe, static_cast<std::uint64_t>(at + 243),
                         "the chain's next record lies outside the file");
            break;
          }
          r = next;
        }
      }
    }
  }
  std::int64_t message_areas = RecordCount(rg_data + "MBASES.DAT", 272);
  std::int64_t tg_message_areas = RecordCount(tg_data + "MAREAS.DAT", 380);
  if (message_areas >= 0 && tg_message_areas < message_areas + 1) {
    problems.Add(tg_data + "MAREAS.DAT", 0,
                 std::to_string(tg_message_areas) + " message areas for " +
                     std::to_string(message_areas) + " Renegade areas and the e-mail area");
  }
  for (const RunReport::Base& base : run.report.bases) {
    std::string path = run.telegard.config.messagePath() + base.name;
    auto found = base.format == 'S' ? CheckSquishBase(path, base.messages)
                                    : CheckJamBase(path, base.messages);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

}  // namespace korva
