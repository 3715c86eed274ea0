#include "telegard/store.h"

#include "platform/dirsearch.h"

namespace korva {

File TelegardStore::OpenOrCreate(const std::string& name, std::size_t record_size) const {
  if (FileExists(host_, name))
    return File::Open(host_, name, record_size, sharing_.default_open_mode);
  return File::Create(host_, name, record_size);
}

void TelegardStore::WriteUnderRule(File& file, std::int32_t record, const void* buffer) {
  std::int64_t size = file.Size();
  if (record > size) return;
  file.Seek(record < 0 ? 0 : record);
  file.Write(buffer, 1);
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
}

void TelegardStore::WriteHistoryRecord(std::int32_t record, const HistoryRecord& day) {
  WriteUnderRule(history_file_, record, day.data());
}

void TelegardStore::CloseHistory() {
  history_file_.CloseQuietly();
}

void TelegardStore::OpenMessageAreas() {
  message_area_file_ = OpenOrCreate(DataFile("MAREAS.DAT"), MessageAreaRecord::kSize);
}

std::optional<MessageAreaRecord> TelegardStore::ReadMessageAreaRecord(std::int32_t record) {
  if (record >= message_area_file_.Size()) return std::nullopt;
  message_area_file_.Seek(record < 0 ? 0 : record);
  MessageAreaRecord area;
  message_area_file_.Read(area.data(), 1);
  return area;
}

void TelegardStore::WriteMessageAreaRecord(std::int32_t record, const MessageAreaRecord& area) {
  WriteUnderRule(message_area_file_, record, area.data());
}

void TelegardStore::CloseMessageAreas() {
  message_area_file_.CloseQuietly();
}

void TelegardStore::OpenUsers() {
  user_file_ = OpenOrCreate(DataFile("USERS.DAT"), UserRecord::kSize);
  // A USERS.DAT made here takes its records a few large writes at a time,
  // not one write a record; an existing one is written through.
  user_file_.HoldWrites(true);
}

void TelegardStore::WriteUserRecord(std::int32_t record, const UserRecord& user) {
  WriteUnderRule(user_file_, record, user.data());
}

void TelegardStore::CloseUsers() {
  user_file_.CloseQuietly();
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
  file_area_file_.CloseQuietly();
}

std::string FileListBaseName(const FileAreaRecord& area) {
  return area.Text(tg::file_area::kFileListDirectory.offset) +
         area.Text(tg::file_area::kFileName.offset);
}

}  // namespace korva
