// A volume for tests that fails as disks and file systems do: a disk that
// fills up, a read-only file system, writes that transfer fewer bytes than
// asked (as a pipe or a signal may make them), a rename that fails. Every
// other call goes to the volume beneath (the real one by default).
#pragma once

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/volume.h"

namespace korva::testing {

class FaultVolume final : public ForwardingVolume {
 public:
  explicit FaultVolume(Volume& base = RealVolume()) : ForwardingVolume(base) {}

  // The bytes that may still be written, or -1 for no limit. The write that
  // does not fit writes what does (a short write), and the next one fails
  // with ENOSPC, as a full disk behaves.
  std::int64_t space_left = -1;
  // When not empty, the disk that fills up holds only the files below this
  // directory (as written in the paths opened); the others (a report beside
  // the board) are on another disk, whose space is not counted.
  std::string disk_directory;
  // Every change refused with EROFS: opening for writing, creating,
  // removing, renaming, making a directory, writing.
  bool read_only = false;
  // Each write transfers at most this many bytes (0: all of them).
  std::size_t most_bytes_a_write = 0;
  // Rename fails with this errno value (0: renames work), once
  // renames_before_failing renames have worked (-1: from the first).
  int rename_error = 0;
  int renames_before_failing = -1;
  // Link fails with this errno value (0: links work).
  int link_error = 0;
  // Swapping two names fails with this errno value (0: swaps work; EINVAL
  // as on a file system that cannot). A swap also counts as a rename.
  int exchange_error = 0;
  // Each swap and rename waits this long first, as on a slow disk: a commit
  // long enough to be stopped in (0: none).
  int swap_delay_ms = 0;
  // Writes to a file whose name ends with this (ignoring case) land with
  // their last byte changed (empty: none).
  std::string garble_name;
  // Making a temporary file, resolving a path, removing a file fail with
  // these errno values (0: they work).
  int temporary_error = 0;
  int realpath_error = 0;
  int remove_error = 0;
  // Only the paths that begin with this fail to be removed (empty: all).
  std::string remove_error_under;
  // Each removal waits this long first, as on a slow disk: old files that
  // go slowly enough to be stopped among (0: none).
  int remove_delay_ms = 0;

  // The host calls beside the files' own fail with these errno values (0:
  // they work): access(2), flock(2) of a whole file or directory (the run
  // lock), a new scratch directory, removing a tree, reading a link.
  int access_error = 0;
  int whole_lock_error = 0;
  int unique_directory_error = 0;
  int remove_tree_error = 0;
  int read_link_error = 0;

  // Renaming without replacing fails with this errno value (0: it works;
  // EINVAL as on a file system that cannot).
  int rename_no_replace_error = 0;
  // Reads and writes of an open file fail with these errno values (0: they
  // work).
  int read_error = 0;
  int write_error = 0;
  // Each link, rename, swap, removal and sync is interrupted by a signal
  // (EINTR, having done nothing) at its first try, and works when asked
  // again.
  bool interrupting = false;
  int interruptions = 0;  // the calls that were interrupted
  // The files that may still be made, or -1 for what the host says.
  std::int64_t free_files = -1;
  // Mounts: a path below a key (a directory, no trailing slash) is on the
  // mount of that id, as a bind mount would be; the longest key holds.
  // Links and renames between paths of different ids fail with EXDEV.
  std::map<std::string, std::uint64_t> mounts;
  // Called with both names before a swap, and before a rename without
  // replacing: another program acting in the commit's window.
  std::function<void(const std::string&, const std::string&)> before_exchange;
  std::function<void(const std::string&, const std::string&)> before_rename_no_replace;

  // What was asked of the volume.
  int writes = 0;
  int short_writes = 0;
  int write_outs = 0;  // StartWriteOut
  int data_syncs = 0;  // SyncData
  int syncs = 0;       // Sync (files and directories)

  int Open(const std::string& path, int flags, mode_t mode = 0666) override {
    bool changes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
    if (read_only && changes) return -EROFS;
    int fd = ForwardingVolume::Open(path, flags, mode);
    if (fd >= 0) {
      if (!OnTheDisk(path)) elsewhere_.insert(fd);
      if (Garbled(path)) {
        garbled_.insert(fd);
      } else {
        garbled_.erase(fd);
      }
    }
    return fd;
  }
  int Close(int fd) override {
    elsewhere_.erase(fd);
    garbled_.erase(fd);
    return ForwardingVolume::Close(fd);
  }
  int Remove(const std::string& path) override {
    if (Interrupted()) return -EINTR;
    if (read_only) return -EROFS;
    if (remove_delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(remove_delay_ms));
    }
    if (remove_error != 0 && path.starts_with(remove_error_under)) return -remove_error;
    return ForwardingVolume::Remove(path);
  }
  int MakeTemporaryFile(std::string& path_template) override {
    if (read_only) return -EROFS;
    if (temporary_error != 0) return -temporary_error;
    return ForwardingVolume::MakeTemporaryFile(path_template);
  }
  int RealPath(const std::string& path, std::string& resolved) override {
    if (realpath_error != 0) return -realpath_error;
    return ForwardingVolume::RealPath(path, resolved);
  }
  int CopyPermissions(int fd, mode_t mode, uid_t owner, gid_t group) override {
    return read_only ? -EROFS : ForwardingVolume::CopyPermissions(fd, mode, owner, group);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (Interrupted()) return -EINTR;
    if (read_only) return -EROFS;
    SwapDelay();
    if (rename_error != 0 && renames_before_failing-- <= 0) return -rename_error;
    if (Across(from, to)) return -EXDEV;
    return ForwardingVolume::Rename(from, to);
  }
  int Exchange(const std::string& a, const std::string& b) override {
    if (Interrupted()) return -EINTR;
    if (read_only) return -EROFS;
    SwapDelay();
    if (before_exchange) before_exchange(a, b);
    if (Across(a, b)) return -EXDEV;
    if (exchange_error != 0) return -exchange_error;
    if (rename_error != 0 && renames_before_failing-- <= 0) return -rename_error;
    return ForwardingVolume::Exchange(a, b);
  }
  int Link(const std::string& from, const std::string& to) override {
    if (Interrupted()) return -EINTR;
    if (read_only) return -EROFS;
    if (link_error != 0) return -link_error;
    if (Across(from, to)) return -EXDEV;
    return ForwardingVolume::Link(from, to);
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    if (Interrupted()) return -EINTR;
    if (read_only) return -EROFS;
    SwapDelay();
    if (before_rename_no_replace) before_rename_no_replace(from, to);
    if (rename_no_replace_error != 0) return -rename_no_replace_error;
    if (rename_error != 0 && renames_before_failing-- <= 0) return -rename_error;
    if (Across(from, to)) return -EXDEV;
    return ForwardingVolume::RenameNoReplace(from, to);
  }
  int StartWriteOut(int fd) override {
    ++write_outs;
    return ForwardingVolume::StartWriteOut(fd);
  }
  int SyncData(int fd) override {
    if (Interrupted()) return -EINTR;
    ++data_syncs;
    return ForwardingVolume::SyncData(fd);
  }
  int Sync(int fd) override {
    if (Interrupted()) return -EINTR;
    ++syncs;
    return ForwardingVolume::Sync(fd);
  }
  int MountId(const std::string& path, std::uint64_t& id) override {
    if (auto mount = MountOf(path)) {
      id = *mount;
      return 0;
    }
    return ForwardingVolume::MountId(path, id);
  }
  std::int64_t FreeFiles(const std::string& path) override {
    return free_files >= 0 && OnTheDisk(path) ? free_files : ForwardingVolume::FreeFiles(path);
  }
  int MakeDirectory(const std::string& path) override {
    return read_only ? -EROFS : ForwardingVolume::MakeDirectory(path);
  }
  std::int64_t FreeSpace(const std::string& path) override {
    return space_left >= 0 && OnTheDisk(path) ? space_left : ForwardingVolume::FreeSpace(path);
  }
  ssize_t WriteAt(int fd, const void* buffer, std::size_t bytes, std::int64_t offset) override {
    ++writes;
    if (read_only) return -EROFS;
    if (write_error != 0) return -write_error;
    std::size_t asked = bytes;
    if (most_bytes_a_write > 0 && bytes > most_bytes_a_write) bytes = most_bytes_a_write;
    const bool counted = space_left >= 0 && elsewhere_.count(fd) == 0;
    if (counted) {
      if (space_left == 0 && bytes > 0) return -ENOSPC;
      if (static_cast<std::int64_t>(bytes) > space_left)
        bytes = static_cast<std::size_t>(space_left);
    }
    std::vector<char> changed;
    if (bytes > 0 && garbled_.contains(fd)) {
      changed.assign(static_cast<const char*>(buffer), static_cast<const char*>(buffer) + bytes);
      changed.back() = static_cast<char>(changed.back() ^ 0x5A);
      buffer = changed.data();
    }
    ssize_t done = ForwardingVolume::WriteAt(fd, buffer, bytes, offset);
    if (done > 0 && counted) space_left -= done;
    if (done >= 0 && static_cast<std::size_t>(done) < asked) ++short_writes;
    return done;
  }
  ssize_t ReadAt(int fd, void* buffer, std::size_t bytes, std::int64_t offset) override {
    if (read_error != 0) return -read_error;
    return ForwardingVolume::ReadAt(fd, buffer, bytes, offset);
  }
  int Truncate(int fd, std::int64_t bytes) override {
    return read_only ? -EROFS : ForwardingVolume::Truncate(fd, bytes);
  }
  int ReadLink(const std::string& path, std::string& target) override {
    if (read_link_error != 0) return -read_link_error;
    return ForwardingVolume::ReadLink(path, target);
  }

  int Access(const std::string& path, int mode) override {
    if (access_error != 0) return -access_error;
    if (read_only && (mode & W_OK) != 0) return -EROFS;
    return ForwardingVolume::Access(path, mode);
  }
  int LockWhole(int fd, int operation) override {
    if (whole_lock_error != 0) return -whole_lock_error;
    return ForwardingVolume::LockWhole(fd, operation);
  }
  int MakeUniqueDirectory(std::string& pattern) override {
    if (read_only) return -EROFS;
    if (unique_directory_error != 0) return -unique_directory_error;
    return ForwardingVolume::MakeUniqueDirectory(pattern);
  }
  int RemoveTree(const std::string& path) override {
    if (read_only) return -EROFS;
    if (remove_tree_error != 0) return -remove_tree_error;
    return ForwardingVolume::RemoveTree(path);
  }

 private:
  bool Interrupted() {
    if (!interrupting) return false;
    interrupted_ = !interrupted_;
    interruptions += interrupted_;
    return interrupted_;
  }
  bool interrupted_ = false;  // the last call was interrupted: this one works
  void SwapDelay() const {
    if (swap_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(swap_delay_ms));
  }
  bool OnTheDisk(const std::string& path) const {
    return disk_directory.empty() || path.rfind(disk_directory, 0) == 0;
  }
  std::set<int> elsewhere_;  // descriptors of files on another disk
  std::optional<std::uint64_t> MountOf(const std::string& path) const {
    std::optional<std::uint64_t> found;
    std::size_t longest = 0;
    for (const auto& [directory, id] : mounts) {
      const bool below = path == directory || (path.rfind(directory + "/", 0) == 0);
      if (below && directory.size() >= longest) {
        found = id;
        longest = directory.size();
      }
    }
    return found;
  }
  bool Across(const std::string& a, const std::string& b) const {
    return !mounts.empty() && MountOf(a) != MountOf(b);
  }
  bool Garbled(const std::string& path) const {
    if (garble_name.empty() || path.size() < garble_name.size()) return false;
    return strncasecmp(path.c_str() + path.size() - garble_name.size(), garble_name.c_str(),
                       garble_name.size()) == 0;
  }
  std::set<int> garbled_;  // descriptors of files whose writes are garbled
};

}  // namespace korva::testing
