#include "platform/host/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/host/error.h"
#include "platform/host/interrupt.h"

namespace korva {

std::string HostDirectoryOf(const std::string& host_path) {
  auto slash = host_path.find_last_of('/');
  return slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
}

namespace {

// errno for a failed open, with DOS's difference between a missing file (2)
// and a missing directory (3).
int OpenError(Volume& volume, int error_number, const std::string& host_path) {
  struct stat st;
  // The host gives ENOENT for both cases, so the directory is looked at too: for "RG/USERS.DAT"
  // the answer is 2 when "RG/" is a directory and 3 otherwise.
  if (error_number == ENOENT &&
      !(volume.Status(HostDirectoryOf(host_path), st) == 0 && S_ISDIR(st.st_mode))) {
    return kPathNotFound;
  }
  return DosErrorFromErrno(error_number);
}

// A host call on an open file failed with `error_number`: the DOS error
// number, with the host's own cause where it has no DOS name (a read-only
// file system, two mounts, a link), as at the open.
[[noreturn]] void FailFromHost(const std::string& host_path, int error_number,
                               std::string_view what, std::source_location where) {
  RaiseRuntimeError(DosErrorFromErrno(error_number),
                    std::string(what) + " " + host_path + ": " + HostErrorText(error_number),
                    where);
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed before its fd_ is overwritten, or its descriptor would leak.
    CloseQuietly();
    volume_ = other.volume_;
    fd_ = std::exchange(other.fd_, -1);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

Descriptor Descriptor::Open(Volume& volume, const std::string& host_path, int flags,
                            std::string_view verb, Where where) {
  Descriptor file;
  file.volume_ = &volume;
  file.host_path_ = host_path;
  int fd = volume.Open(host_path, flags, 0666);
  if (fd < 0) {
    const int code = OpenError(volume, -fd, host_path);
    // A cause with no DOS name (a link, a read-only file system) is told as
    // the host's.
    if (code == DosErrorFromErrno(-fd) && HostErrorText(-fd) != DosErrorText(code)) {
      RaiseRuntimeError(code, std::string(verb) + " " + host_path + ": " + HostErrorText(-fd),
                        where);
    }
    file.Fail(code, verb, where);
  }
  file.fd_ = fd;
  struct stat st;
  if (volume.StatusOf(fd, st) == 0 && S_ISDIR(st.st_mode)) {
    file.CloseQuietly();
    RaiseRuntimeError(kAccessDenied, std::string(verb) + " " + host_path + ": it is a directory",
                      where);
  }
  return file;
}

void Descriptor::Fail(int code, std::string_view what, Where where) const {
  RaiseRuntimeError(code, std::string(what) + " " + host_path_ + ": " + DosErrorText(code), where);
}

std::size_t Descriptor::ReadAt(std::int64_t offset, void* buffer, std::size_t bytes, Where where) {
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < bytes) {
    ssize_t n =
        volume_->ReadAt(fd_, out + done, bytes - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (n == -EINTR) {
        CheckInterrupt(where);
        continue;
      }
      FailFromHost(host_path_, static_cast<int>(-n), "reading", where);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void Descriptor::WriteAt(std::int64_t offset, const void* buffer, std::size_t bytes, Where where) {
  bool wrote_nothing = false;
  const int n = WriteAll(
      *volume_, fd_, buffer, bytes, offset, [&] { CheckInterrupt(where); }, &wrote_nothing);
  if (n == 0) return;
  // A file open for reading only: DOS says access denied.
  if (n == -EBADF) Fail(kAccessDenied, "writing", where);
  if (wrote_nothing) Fail(kDiskWriteError, "writing", where);
  FailFromHost(host_path_, -n, "writing", where);
}

std::int64_t Descriptor::SizeInBytes(Where where) const {
  struct stat st;
  if (int result = volume_->StatusOf(fd_, st); result != 0) {
    FailFromHost(host_path_, -result, "sizing", where);
  }
  return st.st_size;
}

void Descriptor::Truncate(std::int64_t bytes, Where where) {
  if (int result = volume_->Truncate(fd_, bytes); result != 0) {
    FailFromHost(host_path_, -result, "truncating", where);
  }
}

void Descriptor::Close(Where where) {
  int fd = std::exchange(fd_, -1);
  int result = volume_->Close(fd);
  if (result != 0 && result != -EINTR) FailFromHost(host_path_, -result, "closing", where);
}

void Descriptor::CloseQuietly() {
  // The test also covers a default-made Descriptor, whose volume_ is null.
  if (fd_ >= 0) volume_->Close(std::exchange(fd_, -1));
}

}  // namespace korva
