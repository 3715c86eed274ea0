/*
 * Carries out File's operations on a host descriptor while keeping the position, the remembered
 * size and bytes, and the held writes in step. Reads meet in PRead, which tries memory first and
 * otherwise asks the host through ReadFromHost. Writes meet in WriteAt, which holds the bytes or
 * sends them on, then updates position, size and memory. The rule behind the order of steps is
 * that held writes go out before the host is read, locked, truncated or closed. When a host write
 * fails, what is remembered is dropped before the error goes on.
 */
#include "platform/host/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/host.h"
#include "platform/host/interrupt.h"

namespace korva {

namespace {

// Tells two failures apart: a name that RefusedDosPath rejects is error 3 with its reason, while
// one that ResolveDosPath finds no host path for is error 15. `verb` begins the message, as in
// "opening".
std::string HostPathOrFail(const Host& host, std::string_view dos_path, std::string_view verb,
                           std::source_location where) {
  if (auto refused = RefusedDosPath(dos_path)) {
    RaiseRuntimeError(kPathNotFound,
                      std::string(verb) + " " + ShownDosPath(dos_path) + ": " +
                          DosErrorText(kPathNotFound) + " (" + *refused + ")",
                      where);
  }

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
bool ReadOnly(const struct stat& st) {
  // 0222 is the write bit of owner, group and others together, so 0444 is read-only and 0644 is
  // not.
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}
bool ReadOnlyFile(Volume& volume, const std::string& host_path) {
  struct stat st;
  // A file whose status cannot be had counts as not read-only, which leaves the real cause to be
  // reported by the open or delete that follows.
  return volume.Status(host_path, st) == 0 && ReadOnly(st);
}

// A directory without any write permission bit takes no new files, for root too.
bool ReadOnlyDirectoryOf(Volume& volume, const std::string& host_path) {
  struct stat st;
  return volume.Status(HostDirectoryOf(host_path), st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_mode & 0222) == 0;
}

}  // namespace

// The members' default initialisers have run by now, so the assignment finds a closed file with
// nothing to flush.
File::File(File&& other) noexcept {
  *this = std::move(other);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Flushes and closes what this object had before its members are overwritten; later the held
    // bytes would have no descriptor to go to.
    CloseQuietly();
    descriptor_ = std::move(other.descriptor_);
    record_size_ = other.record_size_;
    position_ = other.position_;
    dos_path_ = std::move(other.dos_path_);
    locks_ = std::move(other.locks_);
    // From here the source's flags, size and held writes are reset, so its destructor does not
    // write the same regions a second time.
    read_only_ = std::exchange(other.read_only_, false);
    sole_writer_ = std::exchange(other.sole_writer_, false);
    read_back_ = std::exchange(other.read_back_, false);
    size_ = std::exchange(other.size_, -1);
    read_ahead_ = std::move(other.read_ahead_);
    remembered_ = std::move(other.remembered_);
    hold_writes_ = std::exchange(other.hold_writes_, false);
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
  // Position and Size divide by the record size, so zero is raised to 1 and records become bytes.
  file.record_size_ = record_size == 0 ? 1 : record_size;
  const std::string host_path = HostPathOrFail(host, dos_path, "opening", where);
  // The low three bits choose the access: 0x42 & 7 is 2, which opens for both reading and writing.
  int access = mode & 7;
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  if (access != 0 && ReadOnlyFile(volume, host_path)) {
    RaiseRuntimeError(kAccessDenied, "opening " + host_path + " for writing: the file is read-only",
                      where);
  }
  file.descriptor_ = Descriptor::Open(volume, host_path, flags, "opening", where);
  file.read_only_ = access == 0;
  if (!file.read_only_ && volume.WritesStayPrivate(host_path)) {
    file.sole_writer_ = true;
    // Asked from the host once; WriteAt keeps it current from then on, and HoldWrites needs it
    // known.
    file.size_ = file.descriptor_.SizeInBytes(where);
  }
  return file;
}

File File::Create(const Host& host, std::string_view dos_path, std::size_t record_size,
                  Where where) {
  CheckInterrupt(where);
  Volume& volume = host.volume();
  File file;
  file.dos_path_ = dos_path;
  file.record_size_ = record_size == 0 ? 1 : record_size;
  const std::string host_path = HostPathOrFail(host, dos_path, "creating", where);
  struct stat existing;
  const bool exists = volume.Status(host_path, existing) == 0;
  // Must be tested before the open below, whose O_TRUNC would already have emptied the file.
  if (exists && ReadOnly(existing)) {
    RaiseRuntimeError(kAccessDenied, "creating " + host_path + ": the file is read-only", where);
  }
  if (!exists && ReadOnlyDirectoryOf(volume, host_path)) {
    RaiseRuntimeError(kAccessDenied, "creating " + host_path + ": the directory is read-only",
                      where);
  }
  file.descriptor_ =
      Descriptor::Open(volume, host_path, O_RDWR | O_CREAT | O_TRUNC, "creating", where);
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
    struct stat st;
    // ENOENT alone does not say whether the file or its directory is missing. When the directory
    // is not there the code becomes 3, otherwise 2.
    int code = result == -ENOENT &&
                       !(volume.Status(HostDirectoryOf(host_path), st) == 0 && S_ISDIR(st.st_mode))
                   ? kPathNotFound
                   : DosErrorFromErrno(-result);
    RaiseRuntimeError(code,
                      "deleting " + host_path + ": " +
                          (code == kPathNotFound ? DosErrorText(code) : HostErrorText(-result)),
                      where);
  }
}

void File::Fail(int error_number, std::string_view what, Where where) const {
  descriptor_.Fail(error_number, what, where);
}

void File::Seek(std::int64_t record, Where where) {
  if (!is_open()) Fail(kFileNotOpen, "positioning in", where);
  if (record < 0) Fail(kDiskReadError, "positioning in", where);
  // Record 3 of 128 bytes is byte 384. The place is not compared with the file's size; a position
  // past the end shows only when Read comes up short.
  position_ = record * static_cast<std::int64_t>(record_size_);
}

void File::Remember(std::int64_t byte_offset, const std::uint8_t* in, std::size_t bytes,
                    bool read) {
  if (!remembered_) {
    // While nothing is remembered, a piece too large to keep is no reason to allocate. Once the
    // store exists larger pieces are passed on too, since they may overlap what it holds.
    if (bytes == 0 || bytes > RememberedWrites::kPieceBytes) return;
    remembered_ = std::make_unique<RememberedWrites>();
  }
  remembered_->Remember(byte_offset, in, bytes, read);
}

void File::ForgetCaches() {
  // Held writes go out first, while the size they were gathered under still stands.
  FlushWrites();
  size_ = -1;
  read_ahead_.Forget();
  if (remembered_) remembered_->Forget();
}

bool File::Recheck(std::int64_t byte_offset, std::size_t bytes, Where where) {
  CheckInterrupt(where);
  if (!is_open()) Fail(kFileNotOpen, "reading", where);
  if (!sole_writer_) return false;
  // Both buffers below have this length, so a longer request is cut to it.
  bytes = std::min(bytes, RememberedWrites::kPieceBytes);
  std::array<std::uint8_t, RememberedWrites::kPieceBytes> on_disk, known;
  // Goes to the host directly because PRead could answer from the very memory that is being
  // tested. This also leaves the position where it was.
  bool whole = byte_offset >= 0 && ReadFromHost(byte_offset, on_disk.data(), bytes, where) == bytes;
  bool same = whole && remembered_ && remembered_->Read(byte_offset, known.data(), bytes) &&
              std::memcmp(on_disk.data(), known.data(), bytes) == 0;
  // Must come before Remember, or the bytes just read would be forgotten with the rest.
  if (!same) ForgetCaches();
  if (whole) {
    // Makes WriteAt remember later writes, so that the next Recheck has something to compare with.
    read_back_ = true;
    Remember(byte_offset, on_disk.data(), bytes, /*read=*/true);
  }
  return same;
}

std::size_t File::PRead(std::int64_t byte_offset, void* buffer, std::size_t bytes, Where where) {
  CheckInterrupt(where);
  if (!is_open()) Fail(kFileNotOpen, "reading", where);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done;
  // Until the first read, a file that is only written spares itself the copying of its writes into
  // memory.
  if (sole_writer_) read_back_ = true;
  if (byte_offset >= 0 && bytes > 0 && remembered_ && remembered_->Read(byte_offset, out, bytes)) {
    done = bytes;
  } else if (read_only_ && ReadAhead::Suits(byte_offset, bytes)) {
    done = read_ahead_.Read(descriptor_, byte_offset, out, bytes, where);
  } else {
    done = ReadFromHost(byte_offset, out, bytes, where);
    // What a created file reads from the host is what is there: remembered
    // too, as if written.
    if (sole_writer_ && done == bytes && byte_offset >= 0) {
      Remember(byte_offset, out, bytes, /*read=*/true);
    }
  }
  // Moves by the bytes obtained, not those asked for: 20 bytes got from offset 100 leave 120. Read
  // and ReadAt therefore raise their error with the position already moved.
  position_ = byte_offset + static_cast<std::int64_t>(done);
  return done;
}

std::size_t File::ReadSome(void* buffer, std::size_t count, Where where) {
  return PRead(position_, buffer, count * record_size_, where);
}

void File::Read(void* buffer, std::size_t count, Where where) {
  std::size_t wanted = count * record_size_;
  if (PRead(position_, buffer, wanted, where) != wanted) Fail(kDiskReadError, "reading", where);
}

void File::ReadAt(std::int64_t byte_offset, void* buffer, std::size_t bytes, Where where) {
  if (PRead(byte_offset, buffer, bytes, where) != bytes) Fail(kDiskReadError, "reading", where);
}

void File::Write(const void* buffer, std::size_t count, Where where) {
  WriteAt(position_, buffer, count * record_size_, where);
}

std::size_t File::ReadFromHost(std::int64_t byte_offset, void* buffer, std::size_t bytes,
                               Where where) {
  // The host does not have the held bytes yet, so reading without this would return older
  // contents.
  FlushWrites(where);
  return descriptor_.ReadAt(byte_offset, buffer, bytes, where);
}

void File::WriteAt(std::int64_t byte_offset, const void* buffer, std::size_t bytes, Where where) {
  CheckInterrupt(where);
  if (!is_open()) Fail(kFileNotOpen, "writing", where);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  // Small writes gather until they reach 64 KB in all; one that is 64 KB by itself takes the other
  // branch.
  if (hold_writes_ && byte_offset >= 0 && bytes < kHeldBytes) {
    pending_.Add(byte_offset, {in, bytes}, size_);
    if (pending_.held_bytes() >= kHeldBytes) FlushWrites(where);
  } else {
    // Keeps the order of writing: held bytes sent after this write could cover newer ones at the
    // same place.
    FlushWrites(where);
    WriteToHost(byte_offset, in, bytes, where);
  }
  position_ = byte_offset + static_cast<std::int64_t>(bytes);
  if (sole_writer_) {
    // Only a write past the end makes the file grow: with size 1000, 100 bytes at 950 give 1050
    // and 100 bytes at 200 change nothing. An unknown size stays -1 until SizeInBytes asks.
    if (size_ >= 0) size_ = std::max(size_, position_);
    if (read_back_) Remember(byte_offset, in, bytes);
  }
}

void File::WriteToHost(std::int64_t byte_offset, const std::uint8_t* in, std::size_t bytes,
                       Where where) {
  try {
    descriptor_.WriteAt(byte_offset, in, bytes, where);
  } catch (...) {
    ForgetCaches();  // part of it may be on the disk
    throw;
  }
}

void File::FlushWrites(Where where) {
  if (pending_.empty()) return;
  // Taken out before any is written. A failing write calls ForgetCaches, which calls this method
  // again, and the empty list is what ends that recursion.
  std::vector<PendingWrites::Region> regions = pending_.Take();
  for (const PendingWrites::Region& region : regions) {
    WriteToHost(region.offset, region.bytes.data(), region.bytes.size(), where);
  }
  pending_.GiveBack(std::move(regions));
}

void File::HoldWrites(bool hold, Where where) {
  if (!hold) FlushWrites(where);
  // Holding needs a known size, which is handed to PendingWrites with each write. After
  // ForgetCaches the size is -1, so a request to hold takes effect only once SizeInBytes has asked
  // again.
  hold_writes_ = hold && sole_writer_ && size_ >= 0;
}

std::int64_t File::SizeInBytes(Where where) const {
  if (!is_open()) Fail(kFileNotOpen, "sizing", where);
  // This size already counts writes still held back, which the host's own figure would lack.
  if (sole_writer_ && size_ >= 0) return size_;
  std::int64_t bytes = descriptor_.SizeInBytes(where);
  if (sole_writer_) size_ = bytes;
  return bytes;
}

std::int64_t File::Size(Where where) const {
  // The division drops a partial record at the end: 1000 bytes of 128 are 7 records.
  return SizeInBytes(where) / static_cast<std::int64_t>(record_size_);
}

void File::Truncate(Where where) {
  if (!is_open()) Fail(kFileNotOpen, "truncating", where);
  // Flushed here with the caller's place for an error message; ForgetCaches then finds nothing
  // held and drops the size and bytes that the cut makes untrue.
  FlushWrites(where);
  ForgetCaches();
  descriptor_.Truncate(position_, where);
}

void File::Close(Where where) {
  if (!is_open()) Fail(kFileNotOpen, "closing", where);
  // Needs the descriptor still open. If it throws, the file stays open and the destructor closes
  // it quietly.
  FlushWrites(where);
  hold_writes_ = false;
  locks_.Clear();
  read_ahead_ = ReadAhead{};
  remembered_.reset();
  descriptor_.Close(where);
}

void File::CloseQuietly() {
  // What is held is written all the same: a run that stops with an error
  // keeps what it wrote before.
  try {
    if (is_open()) FlushWrites();
  } catch (...) {
  }
  // Drops whatever is still held, so that nothing is left over if this object is assigned another
  // file.
  pending_.Take();
  hold_writes_ = false;
  descriptor_.CloseQuietly();
  locks_.Clear();
  read_ahead_ = ReadAhead{};
  remembered_.reset();
}

bool File::LockBytes(std::int64_t offset, std::int64_t length) {
  // An empty or negative range is refused before the host is asked.
  if (!is_open() || length <= 0) return false;
  FlushWrites();
  return locks_.Lock(descriptor_, offset, length);
}

bool File::UnlockBytes(std::int64_t offset, std::int64_t length) {
  // The held bytes must be on the host before the region is let go, or the next holder would read
  // the file without them.
  if (is_open()) FlushWrites();
  return locks_.Unlock(descriptor_, offset, length);
}

}  // namespace korva
