/*
 * Answers what a path leads to by asking the host's volume for status and access; only
 * HostFileWritable opens anything. ProbePath resolves a DOS path, then looks at its directory
 * before the entry itself, filling a PathProbe as it goes. OpenError turns the resulting kind into
 * a DOS error number, and WriteProbeError weighs the writable flag as well. Nothing is kept
 * between calls, so an answer holds only for the moment it was taken.
 */
#include "platform/host/probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/host.h"

namespace korva {

namespace {

// Asked as well as Access, because the superuser passes an access check for writing even on a file
// of mode 0444.
bool NoWriteBit(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}

// Trailing slashes go first, so "/a/b/" gives "/a", not "/a/b"; "/x" gives "/" and a bare name
// gives ".".
std::string DirectoryPart(const std::string& host_path) {
  std::string trimmed = host_path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string OtherKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "neither a file nor a directory";
}

// Longer than the host takes: the whole path, or one of its names.
bool TooLong(const std::string& host_path) {
  // PATH_MAX counts the closing NUL, so a path of exactly that length is too long; NAME_MAX does
  // not, so a name may reach it.
  if (host_path.size() >= PATH_MAX) return true;
  std::size_t start = 0;
  while (start < host_path.size()) {
    std::size_t slash = host_path.find('/', start);
    if (slash == std::string::npos) slash = host_path.size();
    if (slash - start > NAME_MAX) return true;
    start = slash + 1;
  }
  return false;
}

std::string UpperName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace

PathIdentity IdentifyHostPath(const Host& host, const std::string& host_path) {
  PathIdentity identity;
  Volume& volume = host.volume();
  struct stat st {};
  if (volume.Status(host_path, st) == 0) {
    identity.known = identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return identity;
  }
  std::string trimmed = host_path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.find_last_of('/');
  std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  // An unknown identity equals nothing, not even another unknown one, so two paths without a
  // directory are never taken for one file.
  if (volume.Status(DirectoryPart(host_path), st) != 0 || !S_ISDIR(st.st_mode)) return identity;
  identity.known = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.name = UpperName(name);
  return identity;
}

PathIdentity IdentifyPath(const Host& host, std::string_view dos_path) {
  auto host_path = ResolveDosPath(host, dos_path);
  if (!host_path) return {};
  return IdentifyHostPath(host, *host_path);
}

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
  probe.too_long = TooLong(*host_path);
  struct stat dir {};
  // The length test comes first, so an overlong path becomes kNoDirectory without asking the
  // volume.
  if (probe.too_long || volume.Status(probe.host_directory, dir) != 0 || !S_ISDIR(dir.st_mode)) {
    probe.kind = PathProbe::kNoDirectory;
    return probe;
  }
  probe.directory_writable =
      !NoWriteBit(dir) && volume.Access(probe.host_directory, W_OK | X_OK) == 0;
  struct stat st {};
  if (volume.Status(probe.host_path, st) != 0) {
    probe.kind = PathProbe::kMissing;
    probe.writable = probe.directory_writable;
    struct stat link {};
    // The Status above followed links and failed; not following them tells a dangling link from a
    // missing entry.
    if (volume.Status(probe.host_path, link, false) == 0 && S_ISLNK(link.st_mode)) {
      // Written through, the link makes its target: that needs the target's
      // directory.
      probe.dangling_link = true;
      volume.ReadLink(probe.host_path, probe.link_target);
      std::string target = probe.link_target;
      // A relative target counts from the link's own directory: "../c/f" in "/a/b" becomes
      // "/a/b/../c/f", whose directory part is "/a/b/../c".
      if (target.empty() || target[0] != '/') target = probe.host_directory + "/" + target;
      struct stat target_dir {};
      if (volume.Status(DirectoryPart(target), target_dir) != 0 || !S_ISDIR(target_dir.st_mode)) {
        probe.kind = PathProbe::kNoDirectory;
        probe.writable = false;
      }
    }
    return probe;
  }
  if (S_ISREG(st.st_mode)) {
    probe.kind = PathProbe::kFile;
    probe.readable = volume.Access(probe.host_path, R_OK) == 0;
    probe.writable = !NoWriteBit(st) && volume.Access(probe.host_path, W_OK) == 0;
  } else if (S_ISDIR(st.st_mode)) {
    probe.kind = PathProbe::kDirectory;
    probe.writable = !NoWriteBit(st) && volume.Access(probe.host_path, W_OK | X_OK) == 0;
  } else {
    probe.kind = PathProbe::kOther;
    probe.other_kind = OtherKind(st.st_mode);
  }
  return probe;
}

// A missing file is no error for a writer if it can be made, and an existing one that cannot be
// written becomes access denied; other errors pass through.
int WriteProbeError(const PathProbe& probe) {
  int error = probe.OpenError();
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
    // O_NONBLOCK keeps the open from waiting on a FIFO that nobody reads; without O_TRUNC the
    // contents stay.
    int fd = volume.Open(host_path, O_WRONLY | O_NONBLOCK);
    if (fd < 0) return failed(fd);
    volume.Close(fd);
    return true;
  }
  // O_EXCL makes the open fail if the file has appeared since Status, so the Remove below takes
  // away only a file made here.
  int fd = volume.Open(host_path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return failed(fd);
  volume.Close(fd);
  volume.Remove(host_path);
  return true;
}

}  // namespace korva
