// DOS file sharing: whether SHARE is loaded, the open mode used for every
// existing file, and the region locks that let a BBS or tosser keep the same
// message bases open while the converter writes them.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/host/file.h"

namespace korva {

// A DOS open-mode byte that the threads converting message areas read while
// any of them may set it (each writer calls SetFileMode before it opens a
// base): read and written as a plain byte, each time under `mutex_`.
class SharedOpenMode {
 public:
  SharedOpenMode(std::uint8_t mode) : mode_(mode) {}  // NOLINT: a byte, as before
  SharedOpenMode(const SharedOpenMode&) = delete;
  SharedOpenMode& operator=(const SharedOpenMode&) = delete;
  SharedOpenMode& operator=(std::uint8_t mode) {
    std::lock_guard hold(mutex_);
    mode_ = mode;
    return *this;
  }
  operator std::uint8_t() const {  // NOLINT: read where the byte was read
    std::lock_guard hold(mutex_);
    return mode_;
  }

 private:
  mutable std::mutex mutex_;
  std::uint8_t mode_;  // under mutex_
};

// Shared by the run's threads: `share_present` is set at start-up, before
// any thread starts, and only read from then on; `default_open_mode` guards
// itself.
struct FileSharing {
  bool share_present = false;
  // The DOS open-mode byte for existing files: 2 (read/write, compatibility),
  // or $42 (read/write, deny none) once SHARE is found.
  SharedOpenMode default_open_mode{kOpenReadWrite};

  // Start-up: SHARE is loaded when the host settings say so (they do unless
  // KORVA_SHARE is 0); the open mode follows.
  void StartUp(bool share_installed);
  // Changes the open mode when SHARE is loaded and the mode is one of 0-2,
  // $30-$32 or $40-$42; anything else leaves it as it is.
  void SetFileMode(std::uint8_t mode);
};

// Locks `count` records from `first_record` of a file (offsets in the file's
// record size, 32-bit arithmetic). True when granted; without SHARE every
// request is refused.
bool LockRegion(const FileSharing& sharing, File& file, std::int32_t first_record,
                std::int32_t count);
bool UnlockRegion(const FileSharing& sharing, File& file, std::int32_t first_record,
                  std::int32_t count);

}  // namespace korva
