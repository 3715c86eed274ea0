// Helpers for the message base writer tests: a temporary directory, file
// bytes, a little-endian byte builder for the expected files, and a second
// process that holds (or tries) the lock on byte 0 of a file.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/baselock.h"

namespace korva::msgbase_testing {

// A writer fixture's lock retries: short, and waits that only count, so that
// no test sleeps. `on_wait` hears the number of waits so far.
struct CountedWaits {
  int waits = 0;
  int waited_ms = 0;
  std::function<void(int)> on_wait;

  void ShortenRetries(LockPolicy& policy) {
    policy.lock_retries = 5;
    policy.unlock_retries = 3;
    policy.wait = [this](std::uint16_t ms) {
      ++waits;
      waited_ms += ms;
      if (on_wait) on_wait(waits);
    };
  }
};

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korva-msgbase-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  TempDir(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Builds the bytes a file should hold, field by field, little-endian.
class ByteBuilder {
 public:
  ByteBuilder& u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteBuilder& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ByteBuilder& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteBuilder& text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // The text, then 0 bytes up to `width`.
  ByteBuilder& field(std::string_view s, std::size_t width) {
    text(s.substr(0, width));
    return zeros(width - std::min(width, s.size()));
  }
  ByteBuilder& zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  ByteBuilder& bytes(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  const Bytes& get() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

inline std::uint32_t U32At(const Bytes& b, std::size_t offset) {
  return static_cast<std::uint32_t>(b.at(offset)) |
         (static_cast<std::uint32_t>(b.at(offset + 1)) << 8) |
         (static_cast<std::uint32_t>(b.at(offset + 2)) << 16) |
         (static_cast<std::uint32_t>(b.at(offset + 3)) << 24);
}
inline std::uint16_t U16At(const Bytes& b, std::size_t offset) {
  return static_cast<std::uint16_t>(b.at(offset) | (b.at(offset + 1) << 8));
}

// Another program (a BBS or tosser) writes a 32-bit field of a base file in
// place, through a handle of its own.
inline void OtherProgramWritesU32(const std::string& host_path, off_t offset, std::uint32_t value) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 24)};
  int fd = open(host_path.c_str(), O_RDWR);
  (void)!pwrite(fd, bytes, sizeof bytes, offset);
  close(fd);
}

namespace detail {
inline bool LockByteZero(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return fcntl(fd, F_SETLK, &lock) == 0;
}
}  // namespace detail

// True when another process could lock byte 0 of the file right now.
inline bool OtherProcessCanLock(const std::string& host_path) {
  pid_t child = fork();
  if (child == 0) {
    int fd = open(host_path.c_str(), O_RDWR);
    _exit(fd >= 0 && detail::LockByteZero(fd) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A second process (a BBS or tosser) that locks byte 0 of a file and holds
// it until Release() or the end of the object.
class LockHolder {
 public:
  explicit LockHolder(const std::string& host_path) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(to_child[1]);
      close(from_child[0]);
      int fd = open(host_path.c_str(), O_RDWR);
      char ok = fd >= 0 && detail::LockByteZero(fd) ? 'L' : 'F';
      (void)!write(from_child[1], &ok, 1);
      char command = 0;
      // Holds the lock until told to let go (or the parent goes away).
      if (read(to_child[0], &command, 1) == 1 && command == 'U') {
        struct flock lock {};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        fcntl(fd, F_SETLK, &lock);
        char done = 'u';
        (void)!write(from_child[1], &done, 1);
        (void)!read(to_child[0], &command, 1);
      }
      _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    to_child_ = to_child[1];
    from_child_ = from_child[0];
    char answer = 0;
    locked_ = read(from_child_, &answer, 1) == 1 && answer == 'L';
  }
  LockHolder(const LockHolder&) = delete;
  ~LockHolder() {
    if (child_ <= 0) return;
    close(to_child_);
    close(from_child_);
    waitpid(child_, nullptr, 0);
  }
  bool locked() const { return locked_; }
  // Lets go of the lock; returns when the child has.
  void Release() {
    if (!locked_) return;
    char command = 'U', answer = 0;
    (void)!write(to_child_, &command, 1);
    (void)!read(from_child_, &answer, 1);
    locked_ = false;
  }

 private:
  pid_t child_ = -1;
  int to_child_ = -1, from_child_ = -1;
  bool locked_ = false;
};

}  // namespace korva::msgbase_testing
