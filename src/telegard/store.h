// The Telegard data store: the one place that knows where the Telegard
// installation lives and how CONFIG.TG and the record files are opened, read
// and written. Stages build a record as a value and hand it to the store with
// its record number; a read returns the record. The store keeps the one
// CONFIG.TG record of the run.
//
// The write rule: a record number greater than the file's size in records
// does nothing; a negative one becomes 0; the size itself appends.
// The read rule: a record number not less than the size reads nothing (the
// caller keeps the record it had); a negative one becomes 0.
//
// USERS.DAT, MAREAS.DAT and HISTORY.DAT are opened with their contents (the
// stage reads MAREAS.DAT's record 0 as its template), but what lies past the
// last record the stage writes belongs to a board that is no longer there (a
// stale account could still log in, stale days would stand in the history):
// their close cuts the file after that record.
// A close writes what is held and raises the run-time error when that or the
// close fails; only a File's destructor, on the way out of an error, closes
// quietly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/file.h"
#include "platform/host/host.h"
#include "records/record.h"
#include "telegard/config.h"
#include "telegard/file_area.h"
#include "telegard/history.h"
#include "telegard/message_area.h"
#include "telegard/system.h"
#include "telegard/user.h"

namespace korva {

class TelegardStore {
 public:
  // The store reads the Telegard main directory from the run's set-up state
  // and opens its files through the run's host, in its open mode.
  TelegardStore(const std::string& telegard_path, const Host& host)
      : telegard_path_(telegard_path), host_(host), sharing_(host.sharing) {}

  // CONFIG.TG in the Telegard main directory: loaded (it must exist and hold
  // a whole record) into the one TelegardConfig of the run, which every stage
  // reads its Telegard directories from; saved as record 0 (a longer file
  // keeps its tail), the saved record becoming the run's TelegardConfig.
  void LoadTelegardConfig();
  void SaveTelegardConfig(const TelegardConfig& changed);
  const TelegardConfig& config() const { return config_; }
  // The TelegardConfig as read elsewhere (korva --check reads CONFIG.TG
  // without opening it for writing; a test makes one up).
  void SetTelegardConfig(const TelegardConfig& config) { config_ = config; }

  // NETWORK.DAT in the data directory: record 0 written, the file opened or created.
  void WriteNetworkRecord(const NetworkRecord& network);

  // HISTORY.DAT must exist (error 2 when it does not).
  void OpenHistory();
  void WriteHistoryRecord(std::int32_t record, const HistoryRecord& day);
  // Cuts HISTORY.DAT after the last record written since OpenHistory (none:
  // an empty file), then closes it.
  void CloseHistory();

  void OpenMessageAreas();
  // The record under the read rule; none when the number is not less than
  // the file's size.
  std::optional<MessageAreaRecord> ReadMessageAreaRecord(std::int32_t record);
  void WriteMessageAreaRecord(std::int32_t record, const MessageAreaRecord& area);
  // Cuts MAREAS.DAT after the last record written since OpenMessageAreas
  // (none: an empty file), then closes it.
  void CloseMessageAreas();

  void OpenUsers();
  void WriteUserRecord(std::int32_t record, const UserRecord& user);
  // Cuts USERS.DAT after the last record written since OpenUsers (none: an
  // empty file), then closes it.
  void CloseUsers();

  // FAREAS.DAT, created empty by the file area stage.
  void CreateFileAreas();
  // Appends the area as the next record of FAREAS.DAT.
  void AppendFileAreaRecord(const FileAreaRecord& area);
  void CloseFileAreas();

  // The data directory with a file name after it, as Telegard forms it.
  std::string DataFile(std::string_view name) const {
    return config_.dataDir() + std::string(name);
  }

 private:
  File OpenOrCreate(const std::string& name, std::size_t record_size) const;
  // Returns the number of records up to the one written (0: none written).
  static std::int64_t WriteUnderRule(File& file, std::int32_t record, const void* buffer);
  static void CloseFile(File& file);
  static void CutAndClose(File& file, std::int64_t records);

  const std::string& telegard_path_;
  const Host& host_;
  const FileSharing& sharing_;
  TelegardConfig config_;
  File history_file_;
  File message_area_file_;
  File user_file_;
  std::int64_t message_areas_written_ = 0;  // records up to the last one written
  std::int64_t users_written_ = 0;
  std::int64_t history_written_ = 0;
  File file_area_file_;
};

// The file list name of a FAREAS.DAT record: its file list directory
// followed by its file name; ".FB" and ".FBE" follow.
std::string FileListBaseName(const FileAreaRecord& area);

}  // namespace korva
