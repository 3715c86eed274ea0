// What the programs do with the host's files, as one interface: open,
// create, remove, rename, directory search, region locks and free space, on
// host paths and on the descriptors the volume opened. Every file operation
// of both programs goes through the volume the run hands down. Its
// implementations:
//  - the real one (HostVolume, handed out by RealVolume()), the host's own
//    files;
//  - ForwardingVolume (below), which hands every call to another volume;
//    the others derive from it;
//  - the staging volume (StagingVolume, platform/host/staging_volume.h),
//    which stages every write beside its target, or under a dry run's
//    scratch directory;
//  - the lookup cache (LookupCacheVolume, platform/host/lookup_cache.h),
//    which remembers what it was told of paths while the check before a
//    run only reads an installation;
//  - a test volume that injects failures (FaultVolume,
//    tests/support/fault_volume.h).
//
// A volume speaks the host's language: results are 0 (or a count, or a
// descriptor) on success and the negated errno value on failure; nothing is
// raised. Files (platform/host/file.h) turn those into DOS errors.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korva {

class Volume {
 public:
  virtual ~Volume() = default;

  // What every file operation calls (File, directory search, DOS paths,
  // region locks): paths first. `flags` and `mode` are those of open(2);
  // the descriptor is always opened close-on-exec.
  virtual int Open(const std::string& path, int flags, mode_t mode = 0666) = 0;
  // stat(2), or lstat(2) when `follow_links` is false.
  virtual int Status(const std::string& path, struct stat& status, bool follow_links = true) = 0;
  // readlink(2): the target of a symbolic link.
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int MakeDirectory(const std::string& path) = 0;
  // The names in a directory, "." and ".." left out, in the directory's order.
  virtual int ListDirectory(const std::string& path, std::vector<std::string>& names) = 0;
  // The entry of `directory` (empty: the current one) whose name equals
  // `name` ignoring case; of several, the smallest, so that the answer does
  // not depend on the directory's order. By default from ListDirectory.
  virtual std::optional<std::string> FindIgnoringCase(const std::string& directory,
                                                      const std::string& name);

  // Then the descriptors this volume opened.
  virtual ssize_t ReadAt(int fd, void* buffer, std::size_t bytes, std::int64_t offset) = 0;
  virtual ssize_t WriteAt(int fd, const void* buffer, std::size_t bytes, std::int64_t offset) = 0;
  // fstat(2).
  virtual int StatusOf(int fd, struct stat& status) = 0;
  virtual int Truncate(int fd, std::int64_t bytes) = 0;
  // A byte-range lock of fcntl(2): F_WRLCK, F_RDLCK or F_UNLCK, never waiting.
  virtual int Lock(int fd, short type, std::int64_t offset, std::int64_t length) = 0;
  virtual int Close(int fd) = 0;

  // Whether several threads may use the volume at once (the run's pool asks).
  virtual bool SharedByThreads() const { return false; }
  // Whether what is written to the file at `path` (open for writing) stays
  // unseen by every other program until the run puts it in place: a staged
  // file (platform/host/staging_volume.h). Such a file is the run's alone.
  virtual bool WritesStayPrivate(const std::string& /*path*/) { return false; }

  // What the commit of a staged run calls (platform/host/commit.h).
  // link(2): a second name `to` for the file `from`.
  virtual int Link(const std::string& from, const std::string& to) = 0;
  // renameat2(2) with RENAME_EXCHANGE: the files at `a` and `b`, both
  // there, swap names at once. A file system that cannot says EINVAL and
  // leaves both as they were.
  virtual int Exchange(const std::string& a, const std::string& b) = 0;
  // renameat2(2) with RENAME_NOREPLACE: `from` gets the name `to` only
  // while nothing has it (EEXIST else). A file system that cannot says
  // EINVAL and leaves both as they were.
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // rmdir(2): removes an empty directory.
  virtual int RemoveDirectory(const std::string& path) = 0;
  // fsync(2) of a descriptor (a file, or a directory opened O_RDONLY).
  virtual int Sync(int fd) = 0;
  // The data of a file made durable in two passes, as dpkg does it:
  // sync_file_range(2) starts writing a file out without waiting, and
  // fdatasync(2) then waits for it (the file's size with it).
  virtual int StartWriteOut(int fd) = 0;
  virtual int SyncData(int fd) = 0;
  // statx(2)'s mount id of `path` (links not followed): link(2) and
  // rename(2) work only within one mount, and two mounts of one file system
  // (a bind mount) share st_dev.
  virtual int MountId(const std::string& path, std::uint64_t& id) = 0;
  // The bytes that may still be written on the file system holding `path`.
  virtual std::int64_t FreeSpace(const std::string& path) = 0;
  // The files (inodes) that may still be made on the file system holding
  // `path`, as statvfs(3) says (f_favail); a file system that does not
  // count them says a negative number.
  virtual std::int64_t FreeFiles(const std::string& path) = 0;
  // fchown(2) and fchmod(2) of a descriptor.
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;

  // What korvamci's replacing of a file in one step calls: the new content
  // goes into a temporary file beside the link's target, takes the old
  // file's permissions, and is renamed over it.
  // realpath(3): the path with every link, "." and ".." resolved.
  virtual int RealPath(const std::string& path, std::string& resolved) = 0;
  // mkstemp(3): creates and opens a new file whose name is `path_template`
  // with its last six "X" replaced (the name is given back there); returns
  // the descriptor, close-on-exec.
  virtual int MakeTemporaryFile(std::string& path_template) = 0;
  // fchmod(2), then fchown(2) when the process may give the file away (its
  // failure is no error: the file is kept as the process made it).
  virtual int CopyPermissions(int fd, mode_t mode, uid_t owner, gid_t group) = 0;

  // What the probes, the run lock and the scratch directories call.
  // access(2) for the user the program runs as: 0 when `path` may be used
  // as `mode` (W_OK, X_OK, ...) says.
  virtual int Access(const std::string& path, int mode) = 0;
  // flock(2) of an open file or directory, never waiting: LOCK_EX, LOCK_SH
  // or LOCK_UN (LOCK_NB is added).
  virtual int LockWhole(int fd, int operation) = 0;
  // mkdtemp(3): `pattern` ends in XXXXXX, which becomes the name of the new
  // directory (mode 0700).
  virtual int MakeUniqueDirectory(std::string& pattern) = 0;
  // Removes a directory and everything in it; links in it are removed, not
  // followed. A path that is not there is no error.
  virtual int RemoveTree(const std::string& path) = 0;
};

// Writes the `bytes` at `buffer` to descriptor `fd` (opened by `volume`)
// from `offset` on, however many calls that takes; a call that a signal cut
// short (EINTR) is made again, after `interrupted()` (which may raise, to
// stop the run at Ctrl-C). 0, or the negated errno value of the failed call
// (ENOSPC for a call that wrote nothing, as a full disk does; `wrote_nothing`,
// when given, is then set, for a caller that tells the two apart). The one
// write loop of both programs.
template <typename Interrupted>
int WriteAll(Volume& volume, int fd, const void* buffer, std::size_t bytes, std::int64_t offset,
             Interrupted&& interrupted, bool* wrote_nothing = nullptr) {
  const auto* in = static_cast<const char*>(buffer);
  for (std::size_t done = 0; done < bytes;) {
    const ssize_t put =
        volume.WriteAt(fd, in + done, bytes - done, offset + static_cast<std::int64_t>(done));
    if (put == -EINTR) {
      interrupted();
      continue;
    }
    if (put == 0 && wrote_nothing != nullptr) *wrote_nothing = true;
    if (put <= 0) return put == 0 ? -ENOSPC : static_cast<int>(put);
    done += static_cast<std::size_t>(put);
  }
  return 0;
}
inline int WriteAll(Volume& volume, int fd, const void* buffer, std::size_t bytes,
                    std::int64_t offset) {
  return WriteAll(volume, fd, buffer, bytes, offset, [] {});
}

// Copies every byte of descriptor `from` into descriptor `to` (both opened
// by `volume`), from offset 0 on; 0, or the negated errno value of the
// failed call (ENOSPC for a write that wrote nothing). `bytes` gets how many
// were copied.
int CopyDescriptor(Volume& volume, int from, int to, std::int64_t& bytes);

// The host's own files. One serves every run; what it keeps is the host's
// directory listings, which follow every change the host makes to them
// (platform/host/dirlistings.h).
Volume& RealVolume();

// A volume that hands every call to another one; the volumes that change a
// few operations derive from it.
class ForwardingVolume : public Volume {
 public:
  explicit ForwardingVolume(Volume& base) : base_(base) {}

  int Open(const std::string& path, int flags, mode_t mode = 0666) override {
    return base_.Open(path, flags, mode);
  }
  int Status(const std::string& path, struct stat& status, bool follow_links = true) override {
    return base_.Status(path, status, follow_links);
  }
  int ReadLink(const std::string& path, std::string& target) override {
    return base_.ReadLink(path, target);
  }
  int Remove(const std::string& path) override { return base_.Remove(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return base_.Rename(from, to);
  }
  int MakeDirectory(const std::string& path) override { return base_.MakeDirectory(path); }
  int ListDirectory(const std::string& path, std::vector<std::string>& names) override {
    return base_.ListDirectory(path, names);
  }
  std::int64_t FreeSpace(const std::string& path) override { return base_.FreeSpace(path); }
  std::optional<std::string> FindIgnoringCase(const std::string& directory,
                                              const std::string& name) override {
    return base_.FindIgnoringCase(directory, name);
  }
  ssize_t ReadAt(int fd, void* buffer, std::size_t bytes, std::int64_t offset) override {
    return base_.ReadAt(fd, buffer, bytes, offset);
  }
  ssize_t WriteAt(int fd, const void* buffer, std::size_t bytes, std::int64_t offset) override {
    return base_.WriteAt(fd, buffer, bytes, offset);
  }
  int StatusOf(int fd, struct stat& status) override { return base_.StatusOf(fd, status); }
  int Truncate(int fd, std::int64_t bytes) override { return base_.Truncate(fd, bytes); }
  int Lock(int fd, short type, std::int64_t offset, std::int64_t length) override {
    return base_.Lock(fd, type, offset, length);
  }
  int Close(int fd) override { return base_.Close(fd); }
  bool WritesStayPrivate(const std::string& path) override {
    return base_.WritesStayPrivate(path);
  }
  int Link(const std::string& from, const std::string& to) override { return base_.Link(from, to); }
  int Exchange(const std::string& a, const std::string& b) override { return base_.Exchange(a, b); }
  int Sync(int fd) override { return base_.Sync(fd); }
  int RemoveDirectory(const std::string& path) override { return base_.RemoveDirectory(path); }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    return base_.RenameNoReplace(from, to);
  }
  int StartWriteOut(int fd) override { return base_.StartWriteOut(fd); }
  int SyncData(int fd) override { return base_.SyncData(fd); }
  int MountId(const std::string& path, std::uint64_t& id) override {
    return base_.MountId(path, id);
  }
  std::int64_t FreeFiles(const std::string& path) override { return base_.FreeFiles(path); }
  int ChangeOwner(int fd, uid_t owner, gid_t group) override {
    return base_.ChangeOwner(fd, owner, group);
  }
  int ChangeMode(int fd, mode_t mode) override { return base_.ChangeMode(fd, mode); }
  int RealPath(const std::string& path, std::string& resolved) override {
    return base_.RealPath(path, resolved);
  }
  int MakeTemporaryFile(std::string& path_template) override {
    return base_.MakeTemporaryFile(path_template);
  }
  int CopyPermissions(int fd, mode_t mode, uid_t owner, gid_t group) override {
    return base_.CopyPermissions(fd, mode, owner, group);
  }

  int Access(const std::string& path, int mode) override { return base_.Access(path, mode); }
  int MakeUniqueDirectory(std::string& pattern) override {
    return base_.MakeUniqueDirectory(pattern);
  }
  int LockWhole(int fd, int operation) override { return base_.LockWhole(fd, operation); }
  int RemoveTree(const std::string& path) override { return base_.RemoveTree(path); }

 protected:
  Volume& base() { return base_; }

 private:
  Volume& base_;
};

}  // namespace korva
