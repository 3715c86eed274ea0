#include "telegard/store.h"

#include "platform/dirsearch.h"

namespace korva {

File TelegardStore::OpenOrCreate(const std::string& name, std::size_t record_size) const {
  if (FileExists(name)) return File::Open(name, record_size, sharing_.default_open_mode);
  return File::Create(name, record_size);
}

void TelegardStore::WriteUnderRule(File& file, std::int32_t record, const void* buffer) {
  std::int64_t size = file.Size();
  if (record > size) return;
  file.Seek(record < 0 ? 0 : record);
  file.Write(buffer, 1);
}

void TelegardStore::LoadTelegardConfig() {
  File file =
      File::Open(telegard_path_ + "CONFIG.TG", TelegardConfig::kSize, sharing_.default_open_mode);
  file.Seek(0);
  file.Read(config.data(), 1);
  file.Close();
}

void TelegardStore::SaveTelegardConfig() {
  File file = OpenOrCreate(telegard_path_ + "CONFIG.TG", TelegardConfig::kSize);
  file.Seek(0);
  file.Write(config.data(), 1);
  file.Close();
}

void TelegardStore::WriteNetworkRecord() {
  File file = OpenOrCreate(DataFile("NETWORK.DAT"), NetworkRecord::kSize);
  file.Seek(0);
  file.Write(network_record.data(), 1);
  file.Close();
}

void TelegardStore::OpenHistory() {
  history_file_ =
      File::Open(DataFile("HISTORY.DAT"), HistoryRecord::kSize, sharing_.default_open_mode);
}

void TelegardStore::WriteHistoryRecord(std::int32_t record) {
  WriteUnderRule(history_file_, record, history_record.data());
}

void TelegardStore::CloseHistory() {
  history_file_.CloseQuietly();
}

void TelegardStore::OpenMessageAreas() {
  message_area_file_ = OpenOrCreate(DataFile("MAREAS.DAT"), MessageAreaRecord::kSize);
}

void TelegardStore::ReadMessageAreaRecord(std::int32_t record) {
  if (record >= message_area_file_.Size()) return;
  message_area_file_.Seek(record < 0 ? 0 : record);
  message_area_file_.Read(message_area_record.data(), 1);
}

void TelegardStore::WriteMessageAreaRecord(std::int32_t record) {
  WriteUnderRule(message_area_file_, record, message_area_record.data());
}

void TelegardStore::CloseMessageAreas() {
  message_area_file_.CloseQuietly();
}

void TelegardStore::OpenUsers() {
  user_file_ = OpenOrCreate(DataFile("USERS.DAT"), UserRecord::kSize);
}

void TelegardStore::WriteUserRecord(std::int32_t record) {
  WriteUnderRule(user_file_, record, user_record.data());
}

void TelegardStore::CloseUsers() {
  user_file_.CloseQuietly();
}

void TelegardStore::CreateFileAreas() {
  file_area_file_ = File::Create(DataFile("FAREAS.DAT"), FileAreaRecord::kSize);
}

void TelegardStore::AppendFileAreaRecord() {
  file_area_file_.Seek(file_area_file_.Size());
  file_area_file_.Write(file_area_record.data(), 1);
}

void TelegardStore::CloseFileAreas() {
  file_area_file_.CloseQuietly();
}

std::string TelegardStore::FileListBaseName() const {
  return file_area_record.Text(328) + file_area_record.Text(41);
}

}  // namespace korva
