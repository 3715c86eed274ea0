// What the JAM and the Squish writer share: the files of one message base
// (P followed by one extension each), the base's region lock on byte 0 of
// the first of them, opening, creating and closing the base, and the limit
// of its 32-bit offsets. Each format adds its own records and its Append.
//
// A base the writer creates (Create) is new and private: the run writes it
// into staged files that no other program opens (the staging volume,
// platform/host/staging_volume.h), and the commit puts it in place of the old
// base under that base's lock. So Create makes every file anew without
// looking at what is there.
//
// A message is written under the base's lock with its writes held back
// (File::HoldWrites): its many small writes to a file go out as one call a
// region (the end of the file, the base header) before the lock is let go.
//
// A base this writer has just made is written in batches: the lock and the
// held writes carry over from message to message for up to kBatchTime, so
// that a batch costs a few calls however many messages it holds. Its base
// header is kept in the writer alone and written once, when the base is
// closed (a run stopped before that leaves a staged file, which is never
// committed). A base opened (Open) is another program's too: each message
// takes the lock of its own and writes the base header with it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>
#include <string_view>

#include "msgbase/baselock.h"
#include "msgbase/message_writer.h"
#include "platform/host/file.h"
#include "platform/host/host.h"

namespace korva {

class BaseWriter : public MessageBaseWriter {
 public:
  // One file of a base: its extension (".JHR") and its record size.
  struct Part {
    std::string_view extension;
    std::size_t record_size;
  };
  static constexpr std::size_t kMaxParts = 4;
  // The furthest a base's 32-bit offsets reach: no file of a base grows past
  // it (its size is an offset too, that of the next message's part).
  static constexpr std::int64_t kOffsetLimit = 0xFFFFFFFF;

  // The longest a batch of messages keeps the lock.
  static constexpr std::chrono::milliseconds kBatchTime{10};
  // What a file of a batch holds back before it is written, between two
  // messages (the file itself writes what it holds at a larger size).
  static constexpr std::size_t kFlushBytes = std::size_t{32} * 1024;

  BaseWriter(const BaseWriter&) = delete;
  BaseWriter& operator=(const BaseWriter&) = delete;
  // A batch still open is written out.
  ~BaseWriter() override;

  // SetFileMode($42), then each file opened in the run's open mode, or
  // created when it is missing. An existing base keeps its contents.
  void Open(std::string_view base_path) override;
  // Every file created anew (empty) and the format's new base header
  // written at offset 0 of the first: any base at P is replaced.
  void Create(std::string_view base_path) override;
  void Close() override;
  bool is_open() const { return files_[0].is_open(); }

  // Whether the base is written in batches (it was made by Create).
  bool batches() const { return batches_; }
  // Whether this program holds the base's lock; how hard it is tried.
  bool lock_held() const { return lock_.held(); }
  LockPolicy& lock_policy() { return lock_.policy; }
  // kOffsetLimit; a test lowers it to reach the limit without 4 GiB of data.
  std::int64_t& offset_limit() { return offset_limit_; }

 protected:
  // The run's host, through which the base's files are opened.
  Host& host() { return host_; }
  // `parts` (at most kMaxParts; the first holds the lock) must outlive this.
  BaseWriter(Host& host, std::span<const Part> parts);

  // The format's own part of opening, creating and locking: a new base
  // header (filled in the writer's buffer, whose bytes are returned), the
  // writer's positions set back when a base is opened or closed, and the
  // check each time the lock is taken of whether another program changed
  // the base while this one did not hold the lock.
  virtual std::span<const std::uint8_t> NewBaseHeader() = 0;
  virtual void Restart() = 0;
  virtual void RecheckBase() = 0;
  // The format's last writes to a batched base, as Close writes its header.
  virtual void FinishBatchedBase() {}

  File& file(std::size_t part) { return files_[part]; }
  BaseLock& base_lock() { return lock_; }

  // The base header over the start of the first file: under the lock (the
  // run-time error 33 when it cannot be had) unless the file is empty. In
  // a batched base it is only noted, and written by Close from `header`,
  // which must stay as the writer's own buffer: the format then reads its
  // base header from that buffer, never from the file (header_in_memory).
  void WriteHeader(const void* header, std::size_t size);
  // Whether the format's own buffer holds the base header as it stands (a
  // batched base), so that it is not read back from the file.
  bool header_in_memory() const { return batches_; }
  // `record` as record n of a part, under the lock, when the file has at
  // least n records (n equal to the count appends); false, and nothing
  // written, when it has fewer.
  bool WriteRecord(std::size_t part, std::int32_t n, const void* record);
  // Raises the run-time error 101 (naming the file) when writing up to byte
  // `end` of `file` would take it past offset_limit().
  void CheckRoom(const File& file, std::int64_t end,
                 std::source_location where = std::source_location::current()) const;
  // Every file but the first forgets what it remembers of itself.
  void ForgetOthers();

  // The writes of one message (the format's Append): the lock taken (the
  // run-time error 33 when it cannot be had) unless it is held already, and
  // every file's writes held back. Done writes them and lets the lock go;
  // should the message stop with an error, what is held is written all the
  // same and the lock let go.
  class MessageScope {
   public:
    explicit MessageScope(BaseWriter& writer,
                          std::source_location where = std::source_location::current());
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;
    ~MessageScope();
    void Done();

   private:
    void WriteHeld();

    BaseWriter& writer_;
    bool took_lock_ = false;  // this message (or its batch) let it go
    bool done_ = false;
  };

 private:
  void OpenOrCreate(std::size_t part, const std::string& name);
  // Ends a batch still open: what is held written, the lock let go.
  void EndBatch();

  Host& host_;
  FileSharing& sharing_;
  std::span<const Part> parts_;
  BaseLock lock_;
  std::array<File, kMaxParts> files_;
  std::int64_t offset_limit_ = kOffsetLimit;

  bool batches_ = false;     // set by Create, cleared by Open and Close
  // A batched base's header, written by Close: the format's buffer.
  std::span<const std::uint8_t> header_to_write_;
  bool batch_open_ = false;  // the lock (if taken) and held writes carry over
  std::chrono::steady_clock::time_point batch_started_;
};

}  // namespace korva
