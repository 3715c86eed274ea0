/*
 * Classifies a DOS path by what stands at its host path and turns the finding into DOS error
 * numbers, and separately tests whether a host file can be written. ProbePath works from the
 * outside in: drive mapping, containing directory, then the entry itself, stopping at the first
 * that is absent. WriteProbeError reads the finished probe. HostFileWritable does not use probes;
 * it really opens or creates the file.
 */
#include "platform/probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dospath.h"
#include "platform/error.h"
#include "platform/host.h"

namespace korva {

namespace {

bool NoWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}

std::string DirectoryPart(const std::string& host_path) {
  std::string trimmed = host_path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives ".".
  auto slash = trimmed.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

}  // namespace

int PathProbe::OpenError() const {
  switch (kind) {
    case kUnmappedDrive:
      return kInvalidDrive;
    case kNoDirectory:
      return kPathNotFound;
    case kMissing:
      return kFileNotFound;
    case kFile:
      return 0;
    case kDirectory:
    case kOther:
      return kAccessDenied;
  }
  return kFileNotFound;
}

PathProbe ProbePath(const Host& host, std::string_view dos_path) {
  PathProbe probe;
  auto host_path = ResolveDosPath(host, dos_path);
  if (!host_path) return probe;
  Volume& volume = host.volume();
  probe.host_path = *host_path;
  probe.host_directory = DirectoryPart(*host_path);
  struct stat dir {};
  if (volume.Status(probe.host_directory, dir) != 0 || !S_ISDIR(dir.st_mode)) {
    probe.kind = PathProbe::kNoDirectory;
    return probe;
  }
  // The mode bits are tested as well because access(2) grants root writing even where no write bit
  // is set.
  probe.directory_writable =
      !NoWriteBit(dir) && volume.Access(probe.host_directory, W_OK | X_OK) == 0;
  struct stat st {};
  if (volume.Status(probe.host_path, st) != 0) {
    probe.kind = PathProbe::kMissing;
    probe.writable = probe.directory_writable;
    return probe;
  }
  if (S_ISREG(st.st_mode)) {
    probe.kind = PathProbe::kFile;
    probe.writable = !NoWriteBit(st) && volume.Access(probe.host_path, W_OK) == 0;
  } else if (S_ISDIR(st.st_mode)) {
    probe.kind = PathProbe::kDirectory;
    probe.writable = !NoWriteBit(st) && volume.Access(probe.host_path, W_OK | X_OK) == 0;
  } else {
    probe.kind = PathProbe::kOther;
  }
  return probe;
}

int WriteProbeError(const PathProbe& probe) {
  int error = probe.OpenError();
  // For a missing entry, writable repeats the directory's answer, so 0 here means the file could
  // be created.
  if (error == kFileNotFound) return probe.writable ? 0 : kAccessDenied;
  if (error == 0 && !probe.writable) return kAccessDenied;
  return error;
}

bool HostFileWritable(Volume& volume, const std::string& host_path, std::string* why) {
  auto failed = [&](int result) {
    *why = host_path + ": " + std::strerror(-result);
    return false;
  };
  struct stat st {};
  if (volume.Status(host_path, st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *why = host_path + " is a directory";
      return false;
    }
    // Without O_NONBLOCK, opening a FIFO that has no reader would hang.
    int fd = volume.Open(host_path, O_WRONLY | O_NONBLOCK);
    if (fd < 0) return failed(fd);
    volume.Close(fd);
    return true;
  }
  // O_EXCL ensures that the file removed below is one this call created.
  int fd = volume.Open(host_path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return failed(fd);
  volume.Close(fd);
  volume.Remove(host_path);
  return true;
}

}  // namespace korva
