#include "convert/readback.h"

#include <cstdint>
#include <set>
#include <vector>

#include "convert/fileareas.h"
#include "platform/dirsearch.h"
#include "platform/file.h"
#include "platform/record.h"

namespace korva {

namespace {

// A whole file in memory (the read-back reads each file once).
std::vector<std::uint8_t> Slurp(const std::string& dos_path) {
  if (!FileExists(dos_path)) return {};
  File file = File::OpenRead(dos_path, 1);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.SizeInBytes()));
  if (!bytes.empty()) file.Read(bytes.data(), bytes.size());
  return bytes;
}

std::uint32_t At32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return offset + 4 <= bytes.size() ? GetU32(bytes.data() + offset) : 0;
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

std::int64_t RecordCount(const std::string& dos_path, std::size_t size) {
  if (!FileExists(dos_path)) return -1;
  return File::OpenRead(dos_path, size).Size();
}

constexpr std::uint32_t kFrameSignature = 0xAFAE4453;

}  // namespace

std::vector<std::string> CheckJamBase(const std::string& base, long expected) {
  std::vector<std::string> out;
  Problems problems(out);
  const std::string jhr = base + ".JHR", jdt = base + ".JDT", jdx = base + ".JDX";
  std::vector<std::uint8_t> header = Slurp(jhr), index = Slurp(jdx);
  long long text_size = FileExists(jdt) ? File::OpenRead(jdt, 1).SizeInBytes() : -1;
  if (header.size() < 1024 || header[0] != 'J' || header[1] != 'A' || header[2] != 'M' ||
      header[3] != 0) {
    problems.Add(jhr, 0, "no JAM base header");
    return out;
  }
  if (text_size < 0) problems.Add(jdt, 0, "the text file is missing");
  std::uint32_t active = At32(header, 12), base_number = At32(header, 20);
  if (expected >= 0 && active != static_cast<std::uint32_t>(expected)) {
    problems.Add(jhr, 12,
                 "ActiveMsgs is " + std::to_string(active) + ", " + std::to_string(expected) +
                     " messages were converted");
  }
  if (index.size() != std::size_t{active} * 8) {
    problems.Add(jdx, index.size(),
                 "the index holds " + std::to_string(index.size() / 8) + " records for " +
                     std::to_string(active) + " messages");
  }
  std::uint64_t next_header = 1024;
  for (std::size_t n = 0; n * 8 + 8 <= index.size(); ++n) {
    std::uint32_t offset = At32(index, n * 8 + 4);
    if (offset != next_header || offset + 76 > header.size() ||
        At32(header, offset) != 0x004D414A) {
      problems.Add(
          jdx, n * 8 + 4,
          "index record " + std::to_string(n) + " does not point at the next message header");
      break;
    }
    std::uint32_t subfields = At32(header, offset + 8);
    std::uint32_t number = At32(header, offset + 48);
    std::uint32_t txt_offset = At32(header, offset + 60), txt_len = At32(header, offset + 64);
    if (number != base_number + n) {
      problems.Add(jhr, offset + 48,
                   "MessageNumber " + std::to_string(number) + ", expected " +
                       std::to_string(base_number + n));
    }
    // The subfields fill SubfieldLen exactly.
    std::uint64_t pos = offset + 76, end = pos + subfields;
    while (pos + 8 <= end && end <= header.size()) pos += 8 + At32(header, pos + 4);
    if (pos != end || end > header.size()) {
      problems.Add(jhr, offset + 8, "the subfields do not add up to SubfieldLen");
      break;
    }
    if (text_size >= 0 &&
        std::uint64_t{txt_offset} + txt_len > static_cast<std::uint64_t>(text_size)) {
      problems.Add(jhr, offset + 60, "the text lies beyond the end of " + jdt);
    }
    next_header = end;
  }
  if (out.empty() && next_header != header.size()) {
    problems.Add(jhr, next_header, "bytes after the last message");
  }
  return out;
}

std::vector<std::string> CheckSquishBase(const std::string& base, long expected) {
  std::vector<std::string> out;
  Problems problems(out);
  const std::string sqd = base + ".SQD", sqi = base + ".SQI";
  std::vector<std::uint8_t> data = Slurp(sqd), index = Slurp(sqi);
  if (data.size() < 256 || GetU16(data.data()) != 256) {
    problems.Add(sqd, 0, "no Squish base header");
    return out;
  }
  std::uint32_t count = At32(data, 4);
  if (expected >= 0 && count != static_cast<std::uint32_t>(expected)) {
    problems.Add(sqd, 4,
                 "num_msg is " + std::to_string(count) + ", " + std::to_string(expected) +
                     " messages were converted");
  }
  if (At32(data, 120) != data.size()) problems.Add(sqd, 120, "end_frame is not the file's size");
  if (index.size() != std::size_t{count} * 12) {
    problems.Add(sqi, index.size(),
                 "the index holds " + std::to_string(index.size() / 12) + " records for " +
                     std::to_string(count) + " messages");
  }
  std::uint32_t frame = At32(data, 104), previous = 0, last = 0;
  std::set<std::uint32_t> visited;
  std::uint32_t n = 0;
  while (frame != 0) {
    if (frame + 28 > data.size() || At32(data, frame) != kFrameSignature ||
        !visited.insert(frame).second) {
      problems.Add(sqd, frame, "the frame chain is broken");
      return out;
    }
    if (At32(data, frame + 8) != previous) problems.Add(sqd, frame + 8, "prev_frame is wrong");
    std::uint64_t length = At32(data, frame + 12);
    if (frame + 28 + length > data.size() || At32(data, frame + 16) != length) {
      problems.Add(sqd, frame + 12, "the frame's length lies beyond the file");
    }
    if (std::size_t{n} * 12 + 12 <= index.size() && At32(index, n * 12) != frame) {
      problems.Add(
          sqi, n * 12,
          "index record " + std::to_string(n) + " does not point at frame " + std::to_string(n));
    }
    previous = last = frame;
    frame = At32(data, frame + 4);
    ++n;
  }
  if (n != count) {
    problems.Add(
        sqd, 4,
        "the chain holds " + std::to_string(n) + " frames for num_msg " + std::to_string(count));
  }
  if (At32(data, 108) != last) problems.Add(sqd, 108, "last_frame is not the last frame");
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
      std::vector<std::uint8_t> entries = Slurp(fb), chains = Slurp(fbe);
      if (files >= 0 && static_cast<std::int64_t>(entries.size() / 145) != files) {
        problems.Add(fb, 0,
                     std::to_string(entries.size() / 145) + " files for " + std::to_string(files) +
                         " in the Renegade list");
      }
      std::int64_t records = static_cast<std::int64_t>(chains.size() / 257);
      for (std::size_t e = 0; e + 145 <= entries.size(); e += 145) {
        std::int64_t first = static_cast<std::int32_t>(At32(entries, e + 59));
        if (first == 0 && records == 0) continue;
        if (first < 0 || first >= records) {
          problems.Add(fb, e + 59, "the description chain starts outside " + fbe);
          continue;
        }
        // Follow the chain: each record names the file and the last holds -1.
        std::int64_t r = first;
        for (int steps = 0; r >= 0 && steps <= records; ++steps) {
          std::size_t at = static_cast<std::size_t>(r) * 257;
          std::int64_t next = static_cast<std::int32_t>(At32(chains, at + 243));
          if (next != -1 && (next <= r || next >= records)) {
            problems.Add(fbe, at + 243, "the chain's next record lies outside the file");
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
