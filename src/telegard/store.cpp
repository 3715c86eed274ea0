#include "telegard/store.h"

#include <algorithm>

#include "platform/host/dirsearch.h"

namespace korva {

File TelegardStore::OpenOrCreate(const std::string& name, std::size_t record_size) const {
  if (FileExists(host_, name))
    return File::Open(host_, name, record_size, sharing_.default_open_mode);
  return File::Create(host_, name, record_size);
}

// With 3 records in the file, record 3 is appended and returns 4, record 4 is dropped and returns
// 0, and record -1 overwrites record 0 and returns 1. Refusing numbers past the end keeps gaps out
// of the file.
std::int64_t TelegardStore::WriteUnderRule(File& file, std::int32_t record, const void* buffer) {
  std::int64_t size = file.Size();
  if (record > size) return 0;
  const std::int32_t written = record < 0 ? 0 : record;
  file.Seek(written);
  file.Write(buffer, 1);
  // Widened before the addition, so the largest 32-bit record number cannot overflow.
  return std::int64_t{written} + 1;
}

void TelegardStore::CloseFile(File& file) {
  if (file.is_open()) file.Close();
}

void TelegardStore::CutAndClose(File& file, std::int64_t records) {
  if (!file.is_open()) return;
  // The seek must come first, because Truncate cuts at the current position.
  file.Seek(records);
  file.Truncate();
  file.Close();
}

void TelegardStore::LoadTelegardConfig() {
  File file = File::Open(host_, telegard_path_ + "CONFIG.TG", TelegardConfig::kSize,
                         sharing_.default_open_mode);
  file.Seek(0);
  file.Read(config_.data(), 1);
  file.Close();
}

void TelegardStore::SaveTelegardConfig(const TelegardConfig& changed) {
  File file = OpenOrCreate(telegard_path_ + "CONFIG.TG", TelegardConfig::kSize);
  file.Seek(0);
  file.Write(changed.data(), 1);
  file.Close();
  // Updated last, so an error raised while writing or closing leaves the copy in memory as it was.
  config_ = changed;
}

void TelegardStore::WriteNetworkRecord(const NetworkRecord& network) {
  File file = OpenOrCreate(DataFile("NETWORK.DAT"), NetworkRecord::kSize);
  file.Seek(0);
  file.Write(network.data(), 1);
  file.Close();
}

void TelegardStore::OpenHistory() {
  history_file_ =
      File::Open(host_, DataFile("HISTORY.DAT"), HistoryRecord::kSize, sharing_.default_open_mode);
  history_written_ = 0;
}

void TelegardStore::WriteHistoryRecord(std::int32_t record, const HistoryRecord& day) {
  history_written_ = std::max(history_written_, WriteUnderRule(history_file_, record, day.data()));
}

void TelegardStore::CloseHistory() {
  CutAndClose(history_file_, history_written_);
}

void TelegardStore::OpenMessageAreas() {
  message_area_file_ = OpenOrCreate(DataFile("MAREAS.DAT"), MessageAreaRecord::kSize);
  message_areas_written_ = 0;
}

std::optional<MessageAreaRecord> TelegardStore::ReadMessageAreaRecord(std::int32_t record) {
  // A file just created has size 0, so asking for its record 0 yields no template.
  if (record >= message_area_file_.Size()) return std::nullopt;
  message_area_file_.Seek(record < 0 ? 0 : record);
  MessageAreaRecord area;
  message_area_file_.Read(area.data(), 1);
  return area;
}

void TelegardStore::WriteMessageAreaRecord(std::int32_t record, const MessageAreaRecord& area) {
  // The maximum lets records be rewritten in any order: after record 4 the mark is 5, and
  // rewriting record 1 returns 2 without lowering it.
  message_areas_written_ =
      std::max(message_areas_written_, WriteUnderRule(message_area_file_, record, area.data()));
}

void TelegardStore::CloseMessageAreas() {
  CutAndClose(message_area_file_, message_areas_written_);
}

void TelegardStore::OpenUsers() {
  user_file_ = OpenOrCreate(DataFile("USERS.DAT"), UserRecord::kSize);
  // A USERS.DAT made here takes its records a few large writes at a time,
  // not one write a record; an existing one is written through.
  user_file_.HoldWrites(true);
  users_written_ = 0;
}

void TelegardStore::WriteUserRecord(std::int32_t record, const UserRecord& user) {
  users_written_ = std::max(users_written_, WriteUnderRule(user_file_, record, user.data()));
}

void TelegardStore::CloseUsers() {
  CutAndClose(user_file_, users_written_);
}

void TelegardStore::CreateFileAreas() {
  file_area_file_ = File::Create(host_, DataFile("FAREAS.DAT"), FileAreaRecord::kSize);
  file_area_file_.HoldWrites(true);  // a few large writes, not one a record
}

void TelegardStore::AppendFileAreaRecord(const FileAreaRecord& area) {
  file_area_file_.Seek(file_area_file_.Size());
  file_area_file_.Write(area.data(), 1);
}

void TelegardStore::CloseFileAreas() {
  CloseFile(file_area_file_);
}

std::string FileListBaseName(const FileAreaRecord& area) {
  // Nothing is put between the two parts, so the stored directory must already end in its
  // separator.
  return area.Text(tg::file_area::kFileListDirectory.offset) +
         area.Text(tg::file_area::kFileName.offset);
}

}  // namespace korva
