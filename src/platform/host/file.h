// Files as a DOS program sees them: opened by DOS path through the run's
// volume, addressed in records of a fixed size, and every failure raised as
// the run-time error with its DOS error number.
//
// A File is made of small units, each of one job: the open host file with
// its DOS errors (platform/host/descriptor.h), reading ahead
// (platform/host/read_ahead.h), the remembered writes
// (platform/host/remembered_writes.h), the writes held back
// (platform/host/pending_writes.h) and the region locks (platform/host/region_locks.h).
// Two of them spare the host system calls without changing what is read or
// written (every write goes to the disk in the order it is asked for):
//  - A file opened for reading only is read ahead in blocks of 64 KB (a read
//    of 16 KB or more goes to the host as it is).
//  - A file this program created (Create), or one whose writes stay
//    private until the run's commit (a staged file, Volume::WritesStayPrivate),
//    remembers its size, kept up to date by its own writes, and, once it has been read from, the last few
//    small writes made through it and reads from the host; a read of bytes
//    among those is answered from memory. That holds while this program is
//    the file's only writer. Where another program may write too (a message
//    base that a BBS or tosser has open), the writer rechecks the file under
//    the base's lock (Recheck) before it trusts what the file remembers.
//    After a write fails, everything is forgotten and the host is asked again.
//
// A message base writer may also hold such a file's writes back
// (HoldWrites) while it holds the base's lock: they are gathered into a few
// regions (PendingWrites) and written one call a region when the writer
// flushes them, before it lets the lock go, and before anything of the file
// is read from the host, and when the file is locked, unlocked, truncated or
// closed. Another program that honours the lock never sees the file without
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/host/descriptor.h"
#include "platform/host/pending_writes.h"
#include "platform/host/read_ahead.h"
#include "platform/host/region_locks.h"
#include "platform/host/remembered_writes.h"

namespace korva {

class Host;

// DOS open-mode bytes: bits 0 to 2 the access, bits 4 to 6 the sharing.
inline constexpr std::uint8_t kOpenRead = 0x00;
inline constexpr std::uint8_t kOpenReadWrite = 0x02;
inline constexpr std::uint8_t kOpenReadWriteDenyNone = 0x42;

class File {
 public:
  using Where = std::source_location;

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Opens an existing file; the access is taken from the DOS open-mode byte
  // (0 read, 1 write, 2 read/write); the sharing bits need nothing on this host.
  // Every file is opened through the host's volume, and stays with it.
  static File Open(const Host& host, std::string_view dos_path, std::size_t record_size,
                   std::uint8_t mode, Where where = Where::current());
  // Opens an existing file for reading only.
  static File OpenRead(const Host& host, std::string_view dos_path, std::size_t record_size,
                       Where where = Where::current()) {
    return Open(host, dos_path, record_size, kOpenRead, where);
  }
  // Creates a new, empty file open for reading and writing; an existing file
  // of that name (in any case) is emptied.
  static File Create(const Host& host, std::string_view dos_path, std::size_t record_size,
                     Where where = Where::current());
  // Deletes a file.
  static void Delete(const Host& host, std::string_view dos_path, Where where = Where::current());

  bool is_open() const { return descriptor_.is_open(); }
  const std::string& dos_path() const { return dos_path_; }
  const std::string& host_path() const { return descriptor_.host_path(); }
  std::size_t record_size() const { return record_size_; }

  // Positions at a record.
  void Seek(std::int64_t record, Where where = Where::current());
  // The current position, in records.
  std::int64_t Position() const { return position_ / static_cast<std::int64_t>(record_size_); }
  // Reads `count` whole records at the position; fewer is error 100.
  void Read(void* buffer, std::size_t count, Where where = Where::current());
  // Reads up to `count` records' worth of bytes; returns the bytes read.
  std::size_t ReadSome(void* buffer, std::size_t count, Where where = Where::current());
  // Writes `count` records at the position; a short write is error 101.
  void Write(const void* buffer, std::size_t count, Where where = Where::current());
  // Positioned forms: a seek and a transfer in one call (byte offsets).
  void ReadAt(std::int64_t byte_offset, void* buffer, std::size_t bytes,
              Where where = Where::current());
  void WriteAt(std::int64_t byte_offset, const void* buffer, std::size_t bytes,
               Where where = Where::current());
  // The size in whole records, and in bytes.
  std::int64_t Size(Where where = Where::current()) const;
  std::int64_t SizeInBytes(Where where = Where::current()) const;
  // Ends the file at the position.
  void Truncate(Where where = Where::current());
  void Close(Where where = Where::current());
  // Closes and forgets any error of the close.
  void CloseQuietly();

  // Byte-range locks (DOS function 5Ch): true when granted. A region held by
  // another program is refused, as is one this file already holds; unlocking
  // a region this file does not hold is refused.
  bool LockBytes(std::int64_t offset, std::int64_t length);
  bool UnlockBytes(std::int64_t offset, std::int64_t length);
  // Forgets the size and contents this file remembers, for when another
  // program may have written to it (a message base whose lock was not held).
  void ForgetCaches();
  // Reads `bytes` (at most 1 KB) at `byte_offset` from the host and says
  // whether they are the bytes this file remembers writing there. They are
  // remembered from then on. When they are not (another program has written
  // to the file, or nothing was remembered there), everything else the file
  // remembered, its size too, is forgotten. A file this program did not
  // create remembers nothing, and is not read: false.
  bool Recheck(std::int64_t byte_offset, std::size_t bytes, Where where = Where::current());

  // Holds the writes to a file this program created back until FlushWrites
  // (see above); false writes them through again, flushing what is held.
  // A file this program did not create writes through.
  void HoldWrites(bool hold, Where where = Where::current());
  bool holds_writes() const { return hold_writes_; }
  // The bytes held back now.
  std::size_t held_bytes() const { return pending_.held_bytes(); }
  // Writes what is held, one call a region.
  void FlushWrites(Where where = Where::current());

 private:
  std::size_t PRead(std::int64_t byte_offset, void* buffer, std::size_t bytes, Where where);
  // From the host, after what is held back.
  std::size_t ReadFromHost(std::int64_t byte_offset, void* buffer, std::size_t bytes, Where where);
  void WriteToHost(std::int64_t byte_offset, const std::uint8_t* in, std::size_t bytes,
                   Where where);
  void Remember(std::int64_t byte_offset, const std::uint8_t* in, std::size_t bytes,
                bool read = false);
  [[noreturn]] void Fail(int error_number, std::string_view what, Where where) const;
  // The most bytes held back before they are written; a larger write goes
  // to the host at once, after what is held. A message of a long text then
  // holds little more than its header, whichever thread writes it.
  static constexpr std::size_t kHeldBytes = std::size_t{64} * 1024;

  Descriptor descriptor_;
  std::size_t record_size_ = 1;
  std::int64_t position_ = 0;  // in bytes
  std::string dos_path_;
  RegionLocks locks_;
  bool read_only_ = false;          // opened for reading only: read ahead
  bool sole_writer_ = false;        // created, or private: size and writes remembered
  bool read_back_ = false;          // a created file read from: its writes are remembered
  mutable std::int64_t size_ = -1;  // in bytes, while sole_writer_; -1: ask the host
  ReadAhead read_ahead_;
  std::unique_ptr<RememberedWrites> remembered_;  // made at the first piece to remember
  bool hold_writes_ = false;
  PendingWrites pending_;
};

}  // namespace korva
