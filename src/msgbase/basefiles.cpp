/*
 * Opens, creates, writes and closes the files of one message base as a set, with parts_ and files_
 * sharing one index. The first file carries both the base header and the region lock that stands
 * for the whole base. Create goes through Open to lock what is there before it replaces it.
 */
#include "msgbase/basefiles.h"

#include <string>
#include <utility>

#include "platform/dirsearch.h"
#include "platform/error.h"

namespace korva {

// Parts beyond kMaxParts are cut off. parts_ is only a view, so the caller's array must outlive
// this object.
BaseFiles::BaseFiles(FileSharing& sharing, std::span<const Part> parts)
    : sharing_(sharing), parts_(parts.first(std::min(parts.size(), kMaxParts))), lock_(sharing) {}

void BaseFiles::OpenOrCreate(std::size_t part, const std::string& name) {
  if (FileExists(name)) {
    files_[part] = File::Open(name, parts_[part].record_size, sharing_.default_open_mode);
  } else {
    files_[part] = File::Create(name, parts_[part].record_size);
  }
}

void BaseFiles::Open(std::string_view base_path) {
  std::string p(base_path);
  sharing_.SetFileMode(kOpenReadWriteDenyNone);
  // A flag left from an earlier base would make Lock succeed without locking the new file.
  lock_.Forget();
  for (std::size_t part = 0; part < parts_.size(); ++part) {
    OpenOrCreate(part, p + std::string(parts_[part].extension));
  }
}

void BaseFiles::Create(std::string_view base_path, const void* header, std::size_t header_size,
                       std::source_location where) {
  // Open makes missing files, so there is a first file to lock even where no base existed.
  Open(base_path);
  std::string p(base_path);
  if (!lock_.Lock(files_[0])) {
    RaiseRuntimeError(kLockViolation,
                      "replacing " + files_[0].host_path() + ": " + DosErrorText(kLockViolation) +
                          " (another program holds the base's lock)",
                      where);
  }
  // The handle that holds the lock stays open until the new base is in place.
  File locked = std::move(files_[0]);
  try {
    for (std::size_t part = 0; part < parts_.size(); ++part) {
      files_[part] =
          File::Create(p + std::string(parts_[part].extension), parts_[part].record_size);
    }
    // Written before the unlock, so that a program waiting for the lock does not find a new base
    // without its header.
    files_[0].WriteAt(0, header, header_size);
  } catch (...) {
    lock_.Forget();  // closing `locked` ends the lock
    throw;
  }
  lock_.Unlock(locked);
  // Unlock leaves the flag set when all its tries fail, and files_[0] is by now a new file that
  // was never locked.
  lock_.Forget();
  locked.Close();
}

void BaseFiles::Close() {
  lock_.Forget();  // closing the first file ends any lock on it
  for (std::size_t part = 0; part < parts_.size(); ++part) files_[part].Close();
}

void BaseFiles::WriteHeader(const void* header, std::size_t size) {
  if (files_[0].SizeInBytes() == 0) {
    files_[0].WriteAt(0, header, size);
    return;
  }
  LockScope lock(lock_, files_[0]);
  files_[0].WriteAt(0, header, size);
}

void BaseFiles::CheckRoom(const File& file, std::int64_t end, std::source_location where) const {
  // An end exactly at the limit still fits; one byte more raises.
  if (end <= offset_limit) return;
  RaiseRuntimeError(kDiskWriteError,
                    "writing " + file.host_path() +
                        ": the message would take the file past 4 GiB, the most a message "
                        "base's 32-bit offsets can address",
                    where);
}

void BaseFiles::ForgetOthers() {
  for (std::size_t part = 1; part < parts_.size(); ++part) files_[part].ForgetCaches();
}

}  // namespace korva
