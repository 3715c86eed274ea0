#include "msgbase/basewriter.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "platform/host/dirsearch.h"
#include "platform/host/error.h"

namespace korva {

BaseWriter::BaseWriter(Host& host, std::span<const Part> parts)
    : host_(host),
      sharing_(host.sharing),
      parts_(parts.first(std::min(parts.size(), kMaxParts))),
      lock_(host.sharing) {
  // The callback captures `this`, so the writer must stay at the address where it was built.
  lock_.on_lock = [this] { RecheckBase(); };
}

void BaseWriter::OpenOrCreate(std::size_t part, const std::string& name) {
  if (FileExists(host_, name)) {
    files_[part] = File::Open(host_, name, parts_[part].record_size, sharing_.default_open_mode);
  } else {
    files_[part] = File::Create(host_, name, parts_[part].record_size);
  }
}

BaseWriter::~BaseWriter() {
  try {
    EndBatch();
  } catch (...) {
    // A destructor raises nothing; Close reports a failed write.
  }
}

void BaseWriter::Open(std::string_view base_path) {
  EndBatch();
  batches_ = false;
  header_to_write_ = {};
  std::string p(base_path);
  sharing_.SetFileMode(kOpenReadWriteDenyNone);
  lock_.Forget();
  for (std::size_t part = 0; part < parts_.size(); ++part) {
    OpenOrCreate(part, p + std::string(parts_[part].extension));
  }
  Restart();
}

void BaseWriter::Create(std::string_view base_path) {
  EndBatch();
  std::string p(base_path);
  sharing_.SetFileMode(kOpenReadWriteDenyNone);
  lock_.Forget();
  for (std::size_t part = 0; part < parts_.size(); ++part) {
    files_[part] =
        File::Create(host_, p + std::string(parts_[part].extension), parts_[part].record_size);
  }
  std::span<const std::uint8_t> header = NewBaseHeader();
  files_[0].WriteAt(0, header.data(), header.size());
  header_to_write_ = {};
  Restart();
  batches_ = true;
}

void BaseWriter::Close() {
  if (is_open() && batches_ && !header_to_write_.empty()) {
    // A batched base's last writes and its header (noted by its first
    // message), once: with the batch's writes when one is open, else under
    // the lock of their own.
    const std::span<const std::uint8_t> header = std::exchange(header_to_write_, {});
    LockScope lock(lock_, files_[0]);
    FinishBatchedBase();
    if (!header.empty()) files_[0].WriteAt(0, header.data(), header.size());
  }
  header_to_write_ = {};
  EndBatch();
  batches_ = false;
  lock_.Forget();  // closing the first file ends any lock on it
  for (std::size_t part = 0; part < parts_.size(); ++part) files_[part].Close();
  Restart();
}

void BaseWriter::EndBatch() {
  if (!batch_open_) return;
  batch_open_ = false;
  // The held writes go out before the unlock, so that the next program to take the lock sees whole
  // messages.
  for (std::size_t part = 0; part < parts_.size(); ++part) files_[part].HoldWrites(false);
  if (lock_.held()) lock_.Unlock(files_[0]);
}

BaseWriter::MessageScope::MessageScope(BaseWriter& writer, std::source_location where)
    : writer_(writer) {
  // A batch carries the lock over from the message before; otherwise the
  // message takes it (unless a caller holds it already).
  const bool carried = std::exchange(writer_.batch_open_, false);
  // The clock runs from the batch's first message: messages done at 4 and 9 ms stay in the batch,
  // and one done at 12 ms ends it.
  if (!carried) writer_.batch_started_ = std::chrono::steady_clock::now();
  took_lock_ =
      carried ? writer_.lock_.held() : LockScope::Take(writer_.lock_, writer_.files_[0], where);
  for (std::size_t part = 0; part < writer_.parts_.size(); ++part) {
    writer_.files_[part].HoldWrites(true);
  }
}

BaseWriter::MessageScope::~MessageScope() {
  if (done_) return;
  try {
    WriteHeld();
  } catch (...) {
    // The error that stopped the message is the one reported.
  }
  if (took_lock_) writer_.lock_.Unlock(writer_.files_[0]);
}

void BaseWriter::MessageScope::Done() {
  done_ = true;
  // A batch goes on until its time is up, each file's held writes written
  // between two messages once they come to kFlushBytes: a message's writes
  // go out whole, in a few large calls.
  if (writer_.batches_ && std::chrono::steady_clock::now() - writer_.batch_started_ < kBatchTime) {
    writer_.batch_open_ = true;
    for (std::size_t part = 0; part < writer_.parts_.size(); ++part) {
      File& file = writer_.files_[part];
      if (file.held_bytes() >= kFlushBytes) file.FlushWrites();
    }
    return;
  }
  WriteHeld();
  if (took_lock_) writer_.lock_.Unlock(writer_.files_[0]);
}

void BaseWriter::MessageScope::WriteHeld() {
  for (std::size_t part = 0; part < writer_.parts_.size(); ++part) {
    writer_.files_[part].HoldWrites(false);
  }
}

void BaseWriter::WriteHeader(const void* header, std::size_t size) {
  if (batches_) {
    header_to_write_ = {static_cast<const std::uint8_t*>(header), size};
    return;
  }
  if (files_[0].SizeInBytes() == 0) {
    files_[0].WriteAt(0, header, size);
    return;
  }
  LockScope lock(lock_, files_[0]);
  files_[0].WriteAt(0, header, size);
}

bool BaseWriter::WriteRecord(std::size_t part, std::int32_t n, const void* record) {
  File& file = files_[part];
  // With 5 records, n = 5 appends and n = 6 is refused, so no gap can arise.
  if (n < 0 || file.Size() < n) return false;
  LockScope lock(lock_, files_[0]);
  const std::size_t size = parts_[part].record_size;
  file.WriteAt(std::int64_t{n} * static_cast<std::int64_t>(size), record, size);
  return true;
}

void BaseWriter::CheckRoom(const File& file, std::int64_t end, std::source_location where) const {
  // With the default limit an end of 4294967295 passes and 4294967296 raises.
  if (end <= offset_limit_) return;
  RaiseRuntimeError(kDiskWriteError,
                    "writing " + file.host_path() +
                        ": the message would take the file past 4 GiB, the most a message "
                        "base's 32-bit offsets can address",
                    where);
}

void BaseWriter::ForgetOthers() {
  // Starts at 1: the first file keeps its caches.
  for (std::size_t part = 1; part < parts_.size(); ++part) files_[part].ForgetCaches();
}

}  // namespace korva
