/*
 * Reads and writes record files through a Volume and turns host failures into DOS error numbers.
 * Open and Create resolve the DOS path and return a File that owns its descriptor; Read, ReadSome
 * and ReadAt go through PRead, Write through WriteAt, and both move position_. Between these and
 * the host lie held writes, a read-ahead block for files opened read-only, and remembered bytes
 * with a known size for files made by Create (sole_writer_). FlushWrites must run before a step
 * that depends on the host's own bytes, and ForgetCaches when those copies may no longer match.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dospath.h"
#include "platform/error.h"
#include "platform/host.h"
#include "platform/interrupt.h"

namespace korva {

namespace {

// The slash is kept so that a file in the root still has a directory: "/X" gives "/", "/srv/X"
// gives "/srv/", and a bare "X" gives ".".
std::string DirectoryPart(const std::string& host_path) {
  auto slash = host_path.find_last_of('/');
  return slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
}

bool DirectoryOf(Volume& volume, const std::string& host_path) {
  struct stat st;
  return volume.Status(DirectoryPart(host_path), st) == 0 && S_ISDIR(st.st_mode);
}

// errno for a failed open, with DOS's difference between a missing file (2)
// and a missing directory (3).
int OpenError(Volume& volume, int error_number, const std::string& host_path) {
  // ENOENT alone cannot tell the two cases apart, so the directory is looked up as well; if it
  // exists, the errno mapping decides.
  if (error_number == ENOENT && !DirectoryOf(volume, host_path)) return kPathNotFound;
  return DosErrorFromErrno(error_number);
}

std::string HostPathOrFail(const Host& host, std::string_view dos_path, std::string_view verb,
                           std::source_location where) {
  auto host_path = ResolveDosPath(host, dos_path);
  if (!host_path) {
    RaiseRuntimeError(
        kInvalidDrive,
        std::string(verb) + " " + std::string(dos_path) + ": " + DosErrorText(kInvalidDrive),
        where);
  }
  return *host_path;
}

// DOS's read-only attribute: a file without any write permission bit cannot
// be opened for writing, emptied or deleted, whoever runs the program (root
// included, as every user was under DOS).
bool ReadOnlyFile(Volume& volume, const std::string& host_path) {
  struct stat st;
  return volume.Status(host_path, st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

// A directory without any write permission bit takes no new files, for root too.
bool ReadOnlyDirectoryOf(Volume& volume, const std::string& host_path) {
  struct stat st;
  return volume.Status(DirectoryPart(host_path), st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_mode & 0222) == 0;
}

}  // namespace

void File::UnmapBlock::operator()(std::uint8_t* block) const {
  ::munmap(block, kReadAheadBytes);
}

File::File(File&& other) noexcept {
  *this = std::move(other);
}

// Closes the file held so far, writing what it still holds, before taking over the other one.
// Without the self-assignment test the file would close itself.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    CloseQuietly();
    volume_ = other.volume_;
    // The source is left with -1, so its destructor has no descriptor to close; the held writes
    // below move over likewise and are written by one owner.
    fd_ = std::exchange(other.fd_, -1);
    record_size_ = other.record_size_;
    position_ = other.position_;
    dos_path_ = std::move(other.dos_path_);
    host_path_ = std::move(other.host_path_);
    locks_ = std::move(other.locks_);
    read_only_ = std::exchange(other.read_only_, false);
    sole_writer_ = std::exchange(other.sole_writer_, false);
    read_back_ = std::exchange(other.read_back_, false);
    size_ = std::exchange(other.size_, -1);
    read_ahead_ = std::exchange(other.read_ahead_, ReadAhead{});
    remembered_ = std::move(other.remembered_);
    hold_writes_ = std::exchange(other.hold_writes_, false);
    leased_ = std::exchange(other.leased_, false);
    pending_ = std::exchange(other.pending_, PendingWrites{});
  }
  return *this;
}

File::~File() {
  CloseQuietly();
}

File File::Open(const Host& host, std::string_view dos_path, std::size_t record_size,
                std::uint8_t mode, Where where) {
  CheckInterrupt(where);
  Volume& volume = host.volume();
  File file;
  file.dos_path_ = dos_path;
  // A record size of 0 would make Size divide by zero, so it counts as 1.
  file.record_size_ = record_size == 0 ? 1 : record_size;
  file.host_path_ = HostPathOrFail(host, dos_path, "opening", where);
  // The low three bits choose the access: 0 reads, 1 writes, anything else does both. Mode 0x42,
  // for example, gives 2 and opens for both; the higher bits play no part here.
  int access = mode & 7;
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  if (access != 0 && ReadOnlyFile(volume, file.host_path_)) {
    RaiseRuntimeError(kAccessDenied,
                      "opening " + file.host_path_ + " for writing: the file is read-only", where);
  }
  int fd = volume.Open(file.host_path_, flags);
  if (fd < 0) {
    int code = OpenError(volume, -fd, file.host_path_);
    RaiseRuntimeError(code, "opening " + file.host_path_ + ": " + DosErrorText(code), where);
  }
  // CloseQuietly closes through volume_, so both fields are set before the directory check below
  // can call it.
  file.volume_ = &volume;
  file.fd_ = fd;
  // Unix lets a directory be opened for reading, so success alone does not prove that this is a
  // file.
  struct stat st;
  if (volume.StatusOf(fd, st) == 0 && S_ISDIR(st.st_mode)) {
    file.CloseQuietly();
    RaiseRuntimeError(kAccessDenied, "opening " + file.host_path_ + ": it is a directory", where);
  }
  file.read_only_ = access == 0;
  return file;
}

File File::Create(const Host& host, std::string_view dos_path, std::size_t record_size,
                  Where where) {
  CheckInterrupt(where);
  Volume& volume = host.volume();
  File file;
  file.dos_path_ = dos_path;
  file.record_size_ = record_size == 0 ? 1 : record_size;
  file.host_path_ = HostPathOrFail(host, dos_path, "creating", where);
  if (ReadOnlyFile(volume, file.host_path_)) {
    RaiseRuntimeError(kAccessDenied, "creating " + file.host_path_ + ": the file is read-only",
                      where);
  }
  // Only a name that does not exist yet needs a writable directory; an existing file is emptied in
  // place and adds no entry.
  struct stat existing;
  if (volume.Status(file.host_path_, existing) != 0 &&
      ReadOnlyDirectoryOf(volume, file.host_path_)) {
    RaiseRuntimeError(kAccessDenied, "creating " + file.host_path_ + ": the directory is read-only",
                      where);
  }
  int fd = volume.Open(file.host_path_, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    int code = OpenError(volume, -fd, file.host_path_);
    RaiseRuntimeError(code, "creating " + file.host_path_ + ": " + DosErrorText(code), where);
  }
  file.volume_ = &volume;
  file.fd_ = fd;
  // The file was just emptied, so its size is known to be 0. From here on size_ and the remembered
  // bytes are kept up by this object, without asking the host each time.
  file.sole_writer_ = true;
  file.size_ = 0;
  return file;
}

void File::Delete(const Host& host, std::string_view dos_path, Where where) {
  Volume& volume = host.volume();
  std::string host_path = HostPathOrFail(host, dos_path, "deleting", where);
  if (ReadOnlyFile(volume, host_path)) {
    RaiseRuntimeError(kAccessDenied, "deleting " + host_path + ": the file is read-only", where);
  }
  if (int result = volume.Remove(host_path); result != 0) {
    int code = OpenError(volume, -result, host_path);
    RaiseRuntimeError(code, "deleting " + host_path + ": " + DosErrorText(code), where);
  }
}

// Takes a DOS error number despite the parameter's name; callers translate an errno first. It does
// not return, and callers rely on that after their checks.
void File::Fail(int error_number, std::string_view what, Where where) const {
  int code = error_number;
  RaiseRuntimeError(code, std::string(what) + " " + host_path_ + ": " + DosErrorText(code), where);
}

void File::Seek(std::int64_t record, Where where) {
  if (!is_open()) Fail(kFileNotOpen, "positioning in", where);
  if (record < 0) Fail(kDiskReadError, "positioning in", where);
  // Only the position changes; the host is not asked, so a record past the end shows up at the
  // next read. Record 3 of 128-byte records starts at byte 384.
  position_ = record * static_cast<std::int64_t>(record_size_);
}

// Returns fewer bytes than asked only at the end of the file; the loop joins short reads.
std::size_t File::ReadFromHost(std::int64_t byte_offset, void* buffer, std::size_t bytes,
                               Where where) {
  // Held writes are not on the host yet, and reading without this would return the bytes from
  // before them.
  FlushWrites(where);
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < bytes) {
    ssize_t n = volume_->ReadAt(fd_, out + done, bytes - done,
                                byte_offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (n == -EINTR) {
        CheckInterrupt(where);
        continue;
      }
      Fail(DosErrorFromErrno(static_cast<int>(-n)), "reading", where);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Serves small reads from one block that is refilled starting at the requested offset. With a
// block of 1000 bytes at 4096, a read of 50 at 5000 is copied from memory; a read of 200 there
// would end at 5200, past 5096, so the block is read anew from 5000.
std::size_t File::ReadThroughBlock(std::int64_t byte_offset, std::uint8_t* out, std::size_t bytes,
                                   Where where) {
  ReadAhead& block = read_ahead_;
  bool inside = block.bytes && byte_offset >= block.offset &&
                byte_offset + static_cast<std::int64_t>(bytes) <=
                    block.offset + static_cast<std::int64_t>(block.length);
  if (!inside) {
    if (!block.bytes) {
      void* memory = ::mmap(nullptr, kReadAheadBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      // Without memory for the block the read still works, straight from the host.
      if (memory == MAP_FAILED) return ReadFromHost(byte_offset, out, bytes, where);
      block.bytes.reset(static_cast<std::uint8_t*>(memory));
    }
    block.length = 0;  // nothing is known should the read fail
    block.length = ReadFromHost(byte_offset, block.bytes.get(), kReadAheadBytes, where);
    block.offset = byte_offset;
  }
  std::size_t from = static_cast<std::size_t>(byte_offset - block.offset);
  // Near the end of the file the block may be shorter than the request, and the caller then gets a
  // short count.
  std::size_t n = std::min(bytes, block.length - from);
  std::memcpy(out, block.bytes.get() + from, n);
  return n;
}

// Succeeds only when a single remembered write covers the whole range; a range spread over two of
// them is not pieced together and has to come from the host.
bool File::ReadRemembered(std::int64_t byte_offset, std::uint8_t* out, std::size_t bytes) {
  if (!remembered_) return false;
  for (RememberedWrite& write : remembered_->writes) {
    if (write.length > 0 && byte_offset >= write.offset &&
        byte_offset + static_cast<std::int64_t>(bytes) <=
            write.offset + static_cast<std::int64_t>(write.length)) {
      std::memcpy(out, write.bytes.data() + (byte_offset - write.offset), bytes);
      write.used = ++remembered_->clock;
      write.read = true;
      return true;
    }
  }
  return false;
}

void File::Remember(std::int64_t byte_offset, const std::uint8_t* in, std::size_t bytes,
                    bool read) {
  if (bytes == 0) return;
  if (!remembered_) {
    // Nothing is remembered yet, so there is no overlap to update, and bytes too long for a slot
    // need no allocation.
    if (bytes > kRememberedBytes) return;
    remembered_ = std::make_unique<RememberedWrites>();
  }
  const std::int64_t end = byte_offset + static_cast<std::int64_t>(bytes);
  // Every remembered write the new one overlaps takes its bytes; the new one
  // is remembered in place of one never read back, the least recently used
  // of those (an unused slot has used 0), or else of the least recently used
  // one, unless one remembered already holds all of it.
  RememberedWrite* oldest = &remembered_->writes[0];
  bool kept = false;
  for (RememberedWrite& write : remembered_->writes) {
    // False sorts before true, so a slot never read back goes first: with one slot read and used
    // at 3 and another unread and used at 9, the unread one is replaced although it is newer.
    if (write.read < oldest->read || (write.read == oldest->read && write.used < oldest->used)) {
      oldest = &write;
    }
    if (write.length == 0) continue;
    std::int64_t write_end = write.offset + static_cast<std::int64_t>(write.length);
    std::int64_t from = std::max(byte_offset, write.offset), to = std::min(end, write_end);
    if (from >= to) continue;
    // Example: a slot holding bytes 100 to 199 meets a new write of 150 to 249. The shared range
    // is 150 to 200, so 50 bytes go to place 50 in the slot; it does not hold the whole write, so
    // kept stays false.
    std::memcpy(write.bytes.data() + (from - write.offset), in + (from - byte_offset),
                static_cast<std::size_t>(to - from));
    if (from == byte_offset && to == end) {
      kept = true;
      write.used = ++remembered_->clock;
      write.read = write.read || read;
    }
  }
  // The overlaps are already up to date here, so leaving out an oversized write leaves no stale
  // bytes in the slots.
  if (kept || bytes > kRememberedBytes) return;
  oldest->offset = byte_offset;
  oldest->length = bytes;
  oldest->used = ++remembered_->clock;
  oldest->read = read;
  std::memcpy(oldest->bytes.data(), in, bytes);
}

// Held writes go out first, since they are data and not a copy. The read-ahead memory stays
// allocated with length 0, which no read can fall inside.
void File::ForgetCaches() {
  FlushWrites();
  size_ = -1;
  read_ahead_.length = 0;
  if (remembered_) {
    for (RememberedWrite& write : remembered_->writes) {
      write.length = 0;
      write.used = 0;
      write.read = false;
    }
  }
}

// Compares the host's bytes with the remembered ones, for at most kRememberedBytes. True means
// both were there in full and equal. A short read, a negative offset or bytes that were not
// remembered give false and empty the caches; a file not made by Create gives false at once.
bool File::Recheck(std::int64_t byte_offset, std::size_t bytes, Where where) {
  CheckInterrupt(where);
  if (!is_open()) Fail(kFileNotOpen, "reading", where);
  if (!sole_writer_) return false;
  bytes = std::min(bytes, kRememberedBytes);
  std::array<std::uint8_t, kRememberedBytes> on_disk, known;
  bool whole = byte_offset >= 0 && ReadFromHost(byte_offset, on_disk.data(), bytes, where) == bytes;
  // The old copy has to be compared before Remember below replaces it with what is on the disk.
  bool same = whole && ReadRemembered(byte_offset, known.data(), bytes) &&
              std::memcmp(on_disk.data(), known.data(), bytes) == 0;
  if (!same) ForgetCaches();
  if (whole) {
    read_back_ = true;
    Remember(byte_offset, on_disk.data(), bytes, /*read=*/true);
  }
  return same;
}

// Tries the remembered bytes, then the read-ahead block, then the host. The block serves only
// files opened for reading, since writes do not update it. A short count means the end of the
// file, and position_ moves by what was read.
std::size_t File::PRead(std::int64_t byte_offset, void* buffer, std::size_t bytes, Where where) {
  CheckInterrupt(where);
  if (!is_open()) Fail(kFileNotOpen, "reading", where);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done;
  // The first read turns on remembering for later writes, so a file that is only written is spared
  // that copying.
  if (sole_writer_) read_back_ = true;
  if (byte_offset >= 0 && bytes > 0 && ReadRemembered(byte_offset, out, bytes)) {
    done = bytes;
  } else if (read_only_ && byte_offset >= 0 && bytes > 0 && bytes < kReadDirectlyBytes) {
    done = ReadThroughBlock(byte_offset, out, bytes, where);
  } else {
    done = ReadFromHost(byte_offset, out, bytes, where);
    // What a created file reads from the host is what is there: remembered
    // too, as if written.
    if (sole_writer_ && done == bytes && byte_offset >= 0) {
      Remember(byte_offset, out, bytes, /*read=*/true);
    }
  }
  position_ = byte_offset + static_cast<std::int64_t>(done);
  return done;
}

std::size_t File::ReadSome(void* buffer, std::size_t count, Where where) {
  return PRead(position_, buffer, count * record_size_, where);
}

void File::Read(void* buffer, std::size_t count, Where where) {
  std::size_t wanted = count * record_size_;
  // A short read is an error here, while ReadSome returns its count; position_ has moved either
  // way.
  if (PRead(position_, buffer, wanted, where) != wanted) Fail(kDiskReadError, "reading", where);
}

void File::ReadAt(std::int64_t byte_offset, void* buffer, std::size_t bytes, Where where) {
  if (PRead(byte_offset, buffer, bytes, where) != bytes) Fail(kDiskReadError, "reading", where);
}

void File::Write(const void* buffer, std::size_t count, Where where) {
  WriteAt(position_, buffer, count * record_size_, where);
}

// Small writes may be held in pending_; others go to the host at once. In both cases position_,
// size_ and the remembered bytes change now, so later calls see the write as done.
void File::WriteAt(std::int64_t byte_offset, const void* buffer, std::size_t bytes, Where where) {
  CheckInterrupt(where);
  if (!is_open()) Fail(kFileNotOpen, "writing", where);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  if (hold_writes_ && byte_offset >= 0 && bytes < kHeldBytes) {
    pending_.Add(byte_offset, {in, bytes}, size_);
    if (pending_.held_bytes() >= kHeldBytes) FlushWrites(where);
  } else {
    // Older held writes must reach the host before this one. Otherwise ten bytes held for offset 0
    // would be flushed later, over a newer large write at 0.
    FlushWrites(where);
    WriteToHost(byte_offset, in, bytes, where);
  }
  position_ = byte_offset + static_cast<std::int64_t>(bytes);
  if (sole_writer_) {
    // The size only grows here: from 1000, writing 100 bytes at 950 makes it 1050, while writing
    // 10 bytes at 0 leaves it. An unknown size (-1) stays unknown until SizeInBytes asks the host.
    if (size_ >= 0) size_ = std::max(size_, position_);
    if (read_back_) Remember(byte_offset, in, bytes);
  }
}

// Reading from the host, truncating, locking, unlocking and closing all call this first, so that
// the host has the data before they go on.
void File::FlushWrites(Where where) {
  if (pending_.empty()) return;
  for (const PendingWrites::Region& region : pending_.Take()) {
    WriteToHost(region.offset, region.bytes.data(), region.bytes.size(), where);
  }
}

void File::HoldWrites(bool hold, Where where) {
  if (!hold) FlushWrites(where);
  // Holding needs a file made by Create whose size is known, because WriteAt hands that size to
  // pending_; for other files the request has no effect.
  hold_writes_ = hold && sole_writer_ && size_ >= 0;
}

bool File::TakeWriteLease() {
  if (!is_open() || leased_) return leased_;
  // The host tells the holder of a lease that another program wants the
  // file with SIGIO, which would end this program; LeaseHeld asks instead.
  static std::once_flag quiet;
  // The signal setting belongs to the whole process, so it is changed once, and only when SIGIO
  // still has its default action; a handler installed elsewhere stays.
  std::call_once(quiet, [] {
    struct sigaction action {};
    if (sigaction(SIGIO, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
      action.sa_handler = SIG_IGN;
      sigaction(SIGIO, &action, nullptr);
    }
  });
  // Linux grants a write lease only while nobody else has the file open, so failure here is an
  // ordinary answer and not an error.
  leased_ = fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
  return leased_;
}

bool File::LeaseHeld() const {
  // leased_ alone is not enough: once another program's open starts to break the lease, the host
  // no longer reports F_WRLCK.
  return leased_ && fcntl(fd_, F_GETLEASE) == F_WRLCK;
}

void File::ReleaseLease() {
  if (leased_ && is_open()) fcntl(fd_, F_SETLEASE, F_UNLCK);
  leased_ = false;
}

void File::WriteToHost(std::int64_t byte_offset, const std::uint8_t* in, std::size_t bytes,
                       Where where) {
  std::size_t done = 0;
  while (done < bytes) {
    ssize_t n = volume_->WriteAt(fd_, in + done, bytes - done,
                                 byte_offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (n == -EINTR) {
        CheckInterrupt(where);
        continue;
      }
      // The host answers EBADF when writing through a descriptor opened for reading only; under
      // DOS that is access denied.
      int code = n == -EBADF ? kAccessDenied : DosErrorFromErrno(static_cast<int>(-n));
      if (done > 0) ForgetCaches();  // part of it may be on the disk
      Fail(code, "writing", where);
    }
    // No progress and no error would keep the loop running forever, so it counts as a disk write
    // error.
    if (n == 0) {
      ForgetCaches();
      Fail(kDiskWriteError, "writing", where);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::int64_t File::SizeInBytes(Where where) const {
  if (!is_open()) Fail(kFileNotOpen, "sizing", where);
  // The kept size already includes held writes, which the host does not know of yet. Files not
  // made by Create are asked about each time.
  if (sole_writer_ && size_ >= 0) return size_;
  struct stat st;
  if (int result = volume_->StatusOf(fd_, st); result != 0) {
    Fail(DosErrorFromErrno(-result), "sizing", where);
  }
  if (sole_writer_) size_ = st.st_size;
  return st.st_size;
}

std::int64_t File::Size(Where where) const {
  // A partial record at the end is not counted: 1000 bytes of 128-byte records give 7.
  return SizeInBytes(where) / static_cast<std::int64_t>(record_size_);
}

// Cuts the file at the current position, not at its start. The kept size and remembered bytes
// could reach past the cut, so they are dropped first.
void File::Truncate(Where where) {
  if (!is_open()) Fail(kFileNotOpen, "truncating", where);
  FlushWrites(where);
  ForgetCaches();
  if (int result = volume_->Truncate(fd_, position_); result != 0) {
    Fail(DosErrorFromErrno(-result), "truncating", where);
  }
}

void File::Close(Where where) {
  if (!is_open()) Fail(kFileNotOpen, "closing", where);
  FlushWrites(where);
  hold_writes_ = leased_ = false;
  // fd_ is cleared before the host closes it, so a failure raised below does not make the
  // destructor close the same descriptor again.
  int fd = std::exchange(fd_, -1);
  locks_.clear();
  read_ahead_ = ReadAhead{};
  remembered_.reset();
  int result = volume_->Close(fd);
  // On Linux the descriptor is gone even when close is interrupted, so EINTR is no failure and
  // must not be retried.
  if (result != 0 && result != -EINTR) Fail(DosErrorFromErrno(-result), "closing", where);
}

// Used by the destructor and by move assignment, neither of which may throw, so a failed flush is
// swallowed. Callers who need to hear of it call Close.
void File::CloseQuietly() {
  // What is held is written all the same: a run that stops with an error
  // keeps what it wrote before.
  try {
    if (fd_ >= 0) FlushWrites();
  } catch (...) {
  }
  pending_.Take();
  hold_writes_ = leased_ = false;
  if (fd_ >= 0) volume_->Close(std::exchange(fd_, -1));
  locks_.clear();
  read_ahead_ = ReadAhead{};
  remembered_.reset();
}

bool File::LockBytes(std::int64_t offset, std::int64_t length) {
  if (!is_open() || length <= 0) return false;
  FlushWrites();
  for (auto [start, len] : locks_) {
    // A host's record locks do not refuse their own holder, so overlap is checked here. A lock at
    // 100 of length 50 covers 100 to 149: a request at 149 is refused, one at 150 is not.
    if (offset < start + len && start < offset + length) return false;  // already held here
  }
  if (int result = volume_->Lock(fd_, F_WRLCK, offset, length); result != 0) {
    // A file open for reading only can hold a read lock.
    if (result != -EBADF || volume_->Lock(fd_, F_RDLCK, offset, length) != 0) return false;
  }
  locks_.emplace_back(offset, length);
  return true;
}

bool File::UnlockBytes(std::int64_t offset, std::int64_t length) {
  // Only exactly the range that was locked can be unlocked, not a part of it or two joined.
  auto held = std::find(locks_.begin(), locks_.end(), std::make_pair(offset, length));
  if (!is_open() || held == locks_.end()) return false;
  // The data must be on the host before the lock goes, or the next holder could read old bytes.
  FlushWrites();
  if (volume_->Lock(fd_, F_UNLCK, offset, length) != 0) return false;
  locks_.erase(held);
  return true;
}

}  // namespace korva
