// An open host file: the descriptor its volume gave, its host path, and the
// host's failures turned into DOS error numbers, raised as the run-time
// error. It knows nothing of records, caches or locks (platform/host/file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host/volume.h"

namespace korva {

class Descriptor {
 public:
  using Where = std::source_location;

  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept { *this = std::move(other); }
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor() { CloseQuietly(); }

  // Opens a host path with the flags of open(2). A failure is the run-time
  // error: 2 for a missing file, 3 for a missing directory, 5 for a
  // directory or a refusal; `verb` begins its detail ("opening").
  static Descriptor Open(Volume& volume, const std::string& host_path, int flags,
                         std::string_view verb, Where where);

  bool is_open() const { return fd_ >= 0; }
  const std::string& host_path() const { return host_path_; }
  Volume& volume() const { return *volume_; }
  int fd() const { return fd_; }

  // Reads up to `bytes` at `offset`: fewer only at the end of the file.
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t bytes, Where where);
  // Writes all of `bytes` at `offset`, however many calls the host needs.
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t bytes, Where where);
  std::int64_t SizeInBytes(Where where) const;
  void Truncate(std::int64_t bytes, Where where);
  void Close(Where where);
  // Closes and forgets any error of the close.
  void CloseQuietly();

  // Raises the run-time error `code`: "<what> <host path>: <the error's text>".
  [[noreturn]] void Fail(int code, std::string_view what, Where where) const;

 private:
  Volume* volume_ = nullptr;
  int fd_ = -1;
  std::string host_path_;
};

// The host directory of a host path, with its trailing "/" ("." for none).
std::string HostDirectoryOf(const std::string& host_path);

}  // namespace korva
