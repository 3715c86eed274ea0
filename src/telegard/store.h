// The Telegard data store: the one place that knows where the Telegard
// installation lives and how CONFIG.TG and the record files are opened, read
// and written. Stages fill a record buffer held here and ask the store to
// write it at a record number.
//
// The write rule: a record number greater than the file's size in records
// does nothing; a negative one becomes 0; the size itself appends.
// The read rule: a record number not less than the size does nothing (the
// buffer keeps its contents); a negative one becomes 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/record.h"
#include "platform/sharing.h"
#include "telegard/config.h"

namespace korva {

using NetworkRecord = Record<1076>;
using HistoryRecord = Record<103>;
using MessageAreaRecord = Record<380>;
using UserRecord = Record<694>;
using FileAreaRecord = Record<411>;

class TelegardStore {
 public:
  // The store reads the Telegard main directory and the open mode from the
  // run's set-up state.
  TelegardStore(const std::string& telegard_path, const FileSharing& sharing)
      : telegard_path_(telegard_path), sharing_(sharing) {}

  // CONFIG.TG in the Telegard main directory: load (it must exist and hold a
  // whole record) and save (record 0 only; a longer file keeps its tail).
  void LoadTelegardConfig();
  void SaveTelegardConfig();

  // NETWORK.DAT in the data directory: record 0 written, the file opened or created.
  void WriteNetworkRecord();

  // HISTORY.DAT must exist (error 2 when it does not).
  void OpenHistory();
  void WriteHistoryRecord(std::int32_t record);
  void CloseHistory();

  void OpenMessageAreas();
  void ReadMessageAreaRecord(std::int32_t record);
  void WriteMessageAreaRecord(std::int32_t record);
  void CloseMessageAreas();

  void OpenUsers();
  void WriteUserRecord(std::int32_t record);
  void CloseUsers();

  // FAREAS.DAT, created empty by the file area stage.
  void CreateFileAreas();
  // Appends FileAreaRecord as the next record of FAREAS.DAT.
  void AppendFileAreaRecord();
  void CloseFileAreas();
  // The file list name of the area in FileAreaRecord: its list directory
  // (offset 328) followed by its file name (offset 41); ".FB" and ".FBE" follow.
  std::string FileListBaseName() const;

  // The data directory with a file name after it, as Telegard forms it.
  std::string DataFile(std::string_view name) const { return config.dataDir() + std::string(name); }

  TelegardConfig config;  // TelegardConfig
  NetworkRecord network_record;
  HistoryRecord history_record;
  MessageAreaRecord message_area_record;
  UserRecord user_record;
  FileAreaRecord file_area_record;

 private:
  File OpenOrCreate(const std::string& name, std::size_t record_size) const;
  static void WriteUnderRule(File& file, std::int32_t record, const void* buffer);

  const std::string& telegard_path_;
  const FileSharing& sharing_;
  File history_file_;
  File message_area_file_;
  File user_file_;
  File file_area_file_;
};

}  // namespace korva
