/*
 * Carries out the file operations of Volume on the host through POSIX and Linux calls. HostVolume
 * checks path arguments with Unusable, makes the system call and turns a failure into a negated
 * errno value, mostly through Result. Reads and writes name their offset, so they share no file
 * position. Outside the class stand a case-blind lookup built on ListDirectory, for volumes
 * without their own, and CopyDescriptor, which works through whichever volume it is given.
 * RealVolume hands out the one HostVolume of the process.
 */
#include "platform/host/volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/host/dirlistings.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// A host path with a NUL byte in it would name another file once it reaches
// the host (the name ends at the NUL): no such path is passed on.
bool Unusable(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

}  // namespace

std::optional<std::string> Volume::FindIgnoringCase(const std::string& directory,
                                                    const std::string& name) {
  std::vector<std::string> entries;
  // A directory that cannot be listed gives the same nullopt as one without a match.
  if (ListDirectory(directory.empty() ? "." : directory, entries) != 0) return std::nullopt;
  std::string wanted = UpperCase(name);
  std::optional<std::string> found;
  for (const std::string& candidate : entries) {
    if (UpperCase(candidate) != wanted) continue;
    // With "readme" and "README" both present, "README" wins, as 'R' sorts before 'r'.
    if (!found || candidate < *found) found = candidate;
  }
  return found;
}

int CopyDescriptor(Volume& volume, int from, int to, std::int64_t& bytes) {
  std::vector<char> buffer(std::size_t{64} * 1024);
  bytes = 0;
  for (;;) {
    // bytes is both the count so far and the offset of the next read and write. A file of 150000
    // bytes, read in full blocks, goes over from 0, 65536 and 131072; the read at 150000 gives 0
    // and ends the copy.
    ssize_t got = volume.ReadAt(from, buffer.data(), buffer.size(), bytes);
    if (got == -EINTR) continue;
    if (got <= 0) return static_cast<int>(got);
    // When a write fails, bytes counts only the blocks written whole, though part of this one may
    // have reached the target. The target is not truncated: longer old content keeps its tail.
    if (int put = WriteAll(volume, to, buffer.data(), static_cast<std::size_t>(got), bytes);
        put != 0) {
      return put;
    }
    bytes += got;
  }
}

namespace {

// Must take the system call's result directly, since another call in between could change errno.
// Counts and descriptors pass unchanged.
int Result(int status) {
  return status < 0 ? -errno : status;
}

class HostVolume final : public Volume {
 public:
  // The host's calls may come from any thread; the listings keep a lock.
  bool SharedByThreads() const override { return true; }
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (Unusable(path)) return -ENOENT;
    return Result(::open(path.c_str(), flags | O_CLOEXEC, mode));
  }
  int Status(const std::string& path, struct stat& status, bool follow_links) override {
    if (Unusable(path)) return -ENOENT;
    return Result(follow_links ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status));
  }
  int ReadLink(const std::string& path, std::string& target) override {
    if (Unusable(path)) return -ENOENT;
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0) return -errno;
    // readlink(2) writes no NUL, so the length must come from n.
    target.assign(buffer, static_cast<std::size_t>(n));
    return 0;
  }
  int Remove(const std::string& path) override {
    if (Unusable(path)) return -ENOENT;
    return Result(::unlink(path.c_str()));
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (Unusable(from) || Unusable(to)) return -ENOENT;
    return Result(::rename(from.c_str(), to.c_str()));
  }
  int MakeDirectory(const std::string& path) override {
    if (Unusable(path)) return -ENOENT;
    return Result(::mkdir(path.c_str(), 0777));
  }
  int ListDirectory(const std::string& path, std::vector<std::string>& names) override {
    if (Unusable(path)) return -ENOENT;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return -errno;
    // Cleared only once the directory is open, so a failed opendir leaves the caller's list as it
    // was.
    names.clear();
    while (dirent* entry = ::readdir(dir.get())) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    return 0;
  }
  std::int64_t FreeSpace(const std::string& path) override {
    struct statvfs fs;
    if (Unusable(path) || ::statvfs(path.c_str(), &fs) != 0) return -errno;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize: 1000 blocks
    // of 4096 give 4096000 bytes.
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
  }
  ssize_t ReadAt(int fd, void* buffer, std::size_t bytes, std::int64_t offset) override {
    // pread leaves the descriptor's file position alone, so threads can read one descriptor at
    // different offsets. A count of 0 means the end of the file.
    ssize_t n = ::pread(fd, buffer, bytes, static_cast<off_t>(offset));
    return n < 0 ? -errno : n;
  }
  ssize_t WriteAt(int fd, const void* buffer, std::size_t bytes, std::int64_t offset) override {
    ssize_t n = ::pwrite(fd, buffer, bytes, static_cast<off_t>(offset));
    return n < 0 ? -errno : n;
  }
  std::optional<std::string> FindIgnoringCase(const std::string& directory,
                                              const std::string& name) override {
    if (Unusable(name) || directory.find('\0') != std::string::npos) return std::nullopt;
    return listings_.FindIgnoringCase(directory, name);
  }
  int StatusOf(int fd, struct stat& status) override { return Result(::fstat(fd, &status)); }
  int Truncate(int fd, std::int64_t bytes) override {
    return Result(::ftruncate(fd, static_cast<off_t>(bytes)));
  }
  int Lock(int fd, short type, std::int64_t offset, std::int64_t length) override {
    struct flock lock = Range(type, offset, length);
    // A range held by another process fails at once with -EACCES or -EAGAIN. These locks belong to
    // the process, so they do not keep its own threads apart.
    return Result(::fcntl(fd, F_SETLK, &lock));
  }
  int Close(int fd) override { return Result(::close(fd)); }

  int Access(const std::string& path, int mode) override {
    if (Unusable(path)) return -ENOENT;
    return Result(::access(path.c_str(), mode));
  }
  // This lock belongs to the open file, not the process: a second Open of the same file conflicts
  // with it even here.
  int LockWhole(int fd, int operation) override { return Result(::flock(fd, operation | LOCK_NB)); }
  int MakeUniqueDirectory(std::string& pattern) override {
    if (Unusable(pattern)) return -ENOENT;
    return ::mkdtemp(pattern.data()) == nullptr ? -errno : 0;
  }
  int RemoveTree(const std::string& path) override {
    if (Unusable(path)) return -ENOENT;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return error ? -error.value() : 0;
  }

  int Link(const std::string& from, const std::string& to) override {
    if (Unusable(from) || Unusable(to)) return -ENOENT;
    return Result(::link(from.c_str(), to.c_str()));
  }
  int Sync(int fd) override { return Result(::fsync(fd)); }
  int Exchange(const std::string& a, const std::string& b) override {
    if (Unusable(a) || Unusable(b)) return -ENOENT;
    return Result(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
  }
  int RemoveDirectory(const std::string& path) override {
    if (Unusable(path)) return -ENOENT;
    return Result(::rmdir(path.c_str()));
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    if (Unusable(from) || Unusable(to)) return -ENOENT;
    return Result(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
  }
  int StartWriteOut(int fd) override {
    // Offset 0 with length 0 means the whole file. Nothing is durable yet; SyncData must follow.
    return Result(::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE));
  }
  int SyncData(int fd) override { return Result(::fdatasync(fd)); }
  int MountId(const std::string& path, std::uint64_t& id) override {
    if (Unusable(path)) return -ENOENT;
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0) {
      return -errno;
    }
    // statx can succeed without supplying the mount id, on a kernel that does not know it; only
    // the mask bit shows that stx_mnt_id holds one.
    if ((status.stx_mask & STATX_MNT_ID) == 0) return -ENOSYS;
    id = status.stx_mnt_id;
    return 0;
  }
  std::int64_t FreeFiles(const std::string& path) override {
    struct statvfs fs;
    if (Unusable(path) || ::statvfs(path.c_str(), &fs) != 0) return -errno;
    // A file system that makes inodes as it needs them (btrfs, tmpfs
    // without nr_inodes) says 0 of 0.
    if (fs.f_files == 0) return -1;
    return static_cast<std::int64_t>(fs.f_favail);
  }
  int ChangeOwner(int fd, uid_t owner, gid_t group) override {
    return Result(::fchown(fd, owner, group));
  }
  int ChangeMode(int fd, mode_t mode) override { return Result(::fchmod(fd, mode)); }
  int RealPath(const std::string& path, std::string& resolved) override {
    if (Unusable(path)) return -ENOENT;
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free.
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (!real) return -errno;
    resolved = real.get();
    return 0;
  }
  int MakeTemporaryFile(std::string& path_template) override {
    if (Unusable(path_template)) return -ENOENT;
    return Result(::mkostemp(path_template.data(), O_CLOEXEC));
  }
  int CopyPermissions(int fd, mode_t mode, uid_t owner, gid_t group) override {
    // The mode goes first because after a change of owner the process may no longer be allowed to
    // set it.
    if (::fchmod(fd, mode) != 0) return -errno;
    if (::fchown(fd, owner, group) != 0) {
      // Kept as the process made it.
    }
    return 0;
  }

 private:
  static struct flock Range(short type, std::int64_t offset, std::int64_t length) {
    struct flock lock {};
    lock.l_type = type;
    // Offsets count from the start of the file: offset 100 and length 10 lock bytes 100 to 109,
    // and length 0 locks to the end, however far the file grows.
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    return lock;
  }

  DirectoryListings listings_;
};

}  // namespace

Volume& RealVolume() {
  // Built once, on the first call, even when several threads arrive together.
  static HostVolume volume;  // its state: the listings, under their own lock
  return volume;
}

}  // namespace korva
