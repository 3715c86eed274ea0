// What the JAM and the Squish writer share, once for both: the base's lock
// with its retries and nesting, the refusals, replacing a base only under
// its lock, another program's writes between ours, and the 32-bit offset
// limit. What differs stays in jam_test.cpp and squish_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/jam.h"
#include "msgbase/message_writer.h"
#include "msgbase/squish.h"
#include "msgbase_support.h"
#include "platform/host/clock.h"
#include "platform/host/error.h"
#include "support/errors.h"

namespace korva {
namespace {

using msgbase_testing::Bytes;
using msgbase_testing::LockHolder;
using msgbase_testing::OtherProcessCanLock;
using msgbase_testing::ReadHostFile;
using msgbase_testing::TempDir;
using msgbase_testing::U32At;

// What the tests need to know of each format.
template <typename Writer>
struct Format;

template <>
struct Format<JamBase> {
  static constexpr std::array<const char*, 4> kFiles = {".JHR", ".JDT", ".JDX", ".JLR"};
  static constexpr const char* kLockFile = ".JHR";  // byte 0 of it is the lock
  static constexpr const char* kIndexFile = ".JDX";
  static constexpr std::size_t kIndexRecord = 8;
  static constexpr const char* kTextFile = ".JDT";  // where the text goes
  static constexpr std::int64_t kTextFileOverhead =
      0;                                           // bytes besides the text a message adds there
  static constexpr std::size_t kCountOffset = 12;  // ActiveMsgs in the base header
  static constexpr const char* kSource = "jam.cpp";
};

template <>
struct Format<SquishBase> {
  static constexpr std::array<const char*, 3> kFiles = {".SQD", ".SQI", ".SQL"};
  static constexpr const char* kLockFile = ".SQD";
  static constexpr const char* kIndexFile = ".SQI";
  static constexpr std::size_t kIndexRecord = 12;
  static constexpr const char* kTextFile = ".SQD";
  static constexpr std::int64_t kTextFileOverhead = 28 + 238;  // frame and message header
  static constexpr std::size_t kCountOffset = 4;               // num_msg
  static constexpr const char* kSource = "squish.cpp";
};

template <typename Writer>
class WriterTest : public ::testing::Test, protected msgbase_testing::CountedWaits {
 protected:
  using Kind = Format<Writer>;

  WriterTest() {
    sharing.share_present = true;
    sharing.default_open_mode = kOpenReadWrite;
    host.settings.fixed_now = DateTime{1996, 2, 29, 12, 0, 0};
    ShortenRetries(writer.lock_policy());
  }

  std::string Base(std::string_view name = "GENERAL") const { return dir / name; }
  // A new base opened again, as one another program shares: each message
  // takes the lock of its own (a base just created is written in batches).
  void OpenNewBase() {
    writer.Create(Base());
    writer.Close();
    writer.Open(Base());
  }
  std::string Path(const char* extension, std::string_view name = "GENERAL") const {
    return Base(name) + extension;
  }
  // Every file of the base, by extension.
  std::vector<Bytes> Files(std::string_view name = "GENERAL") const {
    std::vector<Bytes> files;
    for (const char* extension : Kind::kFiles) files.push_back(ReadHostFile(Path(extension, name)));
    return files;
  }
  // The number of messages in the base: its index records.
  std::size_t Messages() const {
    return ReadHostFile(Path(Kind::kIndexFile)).size() / Kind::kIndexRecord;
  }
  std::uint32_t CountInHeader() const {
    return U32At(ReadHostFile(Path(Kind::kLockFile)), Kind::kCountOffset);
  }

  void Append(MessageBaseWriter& to, std::string_view text, std::string_view from = "Sysop") {
    OutgoingMessage message;
    message.from = from;
    message.to = "All Users";
    message.subject = "Welcome";
    message.written = 800'000'000;
    message.text = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    to.Append(message);
  }
  void Append(std::string_view text) { Append(writer, text); }

  TempDir dir;
  Host host;
  FileSharing& sharing = host.sharing;
  Writer writer{host};
};

using Writers = ::testing::Types<JamBase, SquishBase>;
class WriterNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, JamBase> ? "Jam" : "Squish";
  }
};
TYPED_TEST_SUITE(WriterTest, Writers, WriterNames);

TYPED_TEST(WriterTest, LockPolicyDefaults) {
  Host defaults;
  TypeParam fresh{defaults};
  EXPECT_EQ(fresh.lock_policy().lock_retries, 500);
  EXPECT_EQ(fresh.lock_policy().unlock_retries, 200);
  EXPECT_EQ(fresh.lock_policy().wait_milliseconds, 10);
  EXPECT_EQ(fresh.offset_limit(), 0xFFFFFFFF);
}

TYPED_TEST(WriterTest, EachMessageIsWrittenUnderTheLockAndReleasesIt) {
  using F = Format<TypeParam>;
  this->OpenNewBase();
  const std::string lock_file = this->Path(F::kLockFile);
  EXPECT_TRUE(OtherProcessCanLock(lock_file));
  this->Append("Hello\r");
  EXPECT_FALSE(this->writer.lock_held());
  EXPECT_TRUE(OtherProcessCanLock(lock_file));
  this->Append("Again\r");
  EXPECT_FALSE(this->writer.lock_held());
  EXPECT_TRUE(OtherProcessCanLock(lock_file));
  this->writer.Close();
  EXPECT_EQ(this->waits, 0);
  EXPECT_EQ(this->Messages(), 2u);
}

// Another program holds the lock past every retry: the run-time error 33
// before anything of the message is written; once it lets go, the
// conversion can go on.
TYPED_TEST(WriterTest, LockHeldByAnotherProgramStopsWithError33) {
  using F = Format<TypeParam>;
  this->OpenNewBase();
  this->Append("first\r");
  const std::vector<Bytes> before = this->Files();
  LockHolder other(this->Path(F::kLockFile));
  ASSERT_TRUE(other.locked());
  try {
    this->Append("second\r");
    FAIL() << "no run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kLockViolation);
    EXPECT_EQ(error.Report().substr(0, 17), "Runtime error 033");
  }
  EXPECT_EQ(this->waits, 5);  // one try and five retries, a wait before each retry
  EXPECT_EQ(this->waited_ms, 50);
  EXPECT_FALSE(this->writer.lock_held());
  EXPECT_EQ(this->Files(), before);
  other.Release();
  this->Append("second\r");
  this->writer.Close();
  EXPECT_EQ(this->Messages(), 2u);
}

TYPED_TEST(WriterTest, LockIsRetriedUntilTheOtherProgramLetsGo) {
  using F = Format<TypeParam>;
  this->writer.Create(this->Base());
  LockHolder other(this->Path(F::kLockFile));
  ASSERT_TRUE(other.locked());
  this->on_wait = [&](int n) {
    if (n == 3) other.Release();
  };
  this->Append("Hello\r");
  EXPECT_EQ(this->waits, 3);
  this->writer.Close();
  EXPECT_EQ(this->Messages(), 1u);
}

TYPED_TEST(WriterTest, LockFailsAfterItsRetries) {
  using F = Format<TypeParam>;
  this->writer.Create(this->Base());
  LockHolder other(this->Path(F::kLockFile));
  ASSERT_TRUE(other.locked());
  this->writer.lock_policy().lock_retries = 2;
  EXPECT_EQ(korva::testing::ErrorOf([&] { this->Append("Hello\r"); }), kLockViolation);
  EXPECT_FALSE(this->writer.lock_held());
  EXPECT_EQ(this->waits, 2);
  this->writer.Close();
  EXPECT_EQ(this->Messages(), 0u);
}

// Without file sharing every lock request would be refused: the base is
// written without the lock, and another program's lock is not waited for.
TYPED_TEST(WriterTest, WithoutFileSharingWritesWithoutTheLock) {
  using F = Format<TypeParam>;
  this->sharing.share_present = false;
  this->writer.lock_policy().lock_retries = 500;
  this->writer.Create(this->Base());
  EXPECT_EQ(this->sharing.default_open_mode, kOpenReadWrite);  // SetFileMode changes nothing
  LockHolder other(this->Path(F::kLockFile));
  ASSERT_TRUE(other.locked());
  this->Append("Hello\r");
  this->Append("Thanks\r");
  EXPECT_FALSE(this->writer.lock_held());
  this->writer.Close();
  EXPECT_EQ(this->waits, 0);
  EXPECT_EQ(this->Messages(), 2u);
}

TYPED_TEST(WriterTest, OpensInTheSharedModeWhenShareIsLoaded) {
  this->writer.Create(this->Base());
  this->writer.Close();
  EXPECT_EQ(this->sharing.default_open_mode, kOpenReadWriteDenyNone);
}

// Create replaces a base: what is left is the base a new one would be.
// Open keeps it and appends.
TYPED_TEST(WriterTest, CreateReplacesAndOpenKeeps) {
  this->writer.Create(this->Base("NEW"));
  this->writer.Close();
  this->writer.Create(this->Base());
  this->Append("one\r");
  this->Append("two\r");
  this->writer.Close();
  this->writer.Open(this->Base());
  this->Append("three\r");
  this->writer.Close();
  EXPECT_EQ(this->Messages(), 3u);
  this->writer.Create(this->Base());
  this->writer.Close();
  EXPECT_EQ(this->Files(), this->Files("NEW"));
}

// A base the writer created keeps its base header to itself and writes it
// once, when it is closed: messages whose writes reach the disk before that
// leave the new base's header there. A base it opened (another program's
// too) counts each message in the header on the disk at once.
TYPED_TEST(WriterTest, ACreatedBaseWritesItsHeaderOnceWhenItIsClosed) {
  this->writer.Create(this->Base());
  const std::string text(40'000, 't');  // more than is held back: written at once
  for (int i = 0; i < 3; ++i) this->Append(text);
  EXPECT_EQ(this->CountInHeader(), 0u);
  this->writer.Close();
  EXPECT_EQ(this->CountInHeader(), 3u);
  EXPECT_EQ(this->Messages(), 3u);
  this->writer.Open(this->Base());
  this->Append("one more\r");
  EXPECT_EQ(this->CountInHeader(), 4u);
  this->writer.Close();
  EXPECT_EQ(this->CountInHeader(), 4u);
}

// Another program (with a writer of its own, as a tosser would) appends a
// message between two of ours: our next message goes after it, and the
// base counts all three.
TYPED_TEST(WriterTest, AMessageAnotherProgramAddsBetweenOursIsKept) {
  this->OpenNewBase();
  this->Append("ours 1\r");
  Host theirs;
  TypeParam other{theirs};
  other.Open(this->Base());
  this->Append(other, "THEIRS\r", "Tosser");
  other.Close();
  this->Append("ours 2\r");
  this->writer.Close();
  EXPECT_EQ(this->Messages(), 3u);
  EXPECT_EQ(this->CountInHeader(), 3u);
  Bytes texts = ReadHostFile(this->Path(Format<TypeParam>::kTextFile));
  std::string all(texts.begin(), texts.end());
  EXPECT_LT(all.find("ours 1\r"), all.find("THEIRS\r"));
  EXPECT_LT(all.find("THEIRS\r"), all.find("ours 2\r"));
}

// A new base is private until the run's commit, so it is written in
// batches: the lock and the writes carry over from message to message, for
// 10 ms at the longest; Close writes what is held. A base opened again takes
// the lock for each message of its own.
TYPED_TEST(WriterTest, ANewBaseIsWrittenInBatches) {
  this->writer.Create(this->Base());
  EXPECT_TRUE(this->writer.batches());
  this->Append("one\r");
  this->Append("two\r");
  EXPECT_TRUE(this->writer.lock_held());  // the batch goes on
  std::this_thread::sleep_for(BaseWriter::kBatchTime);
  this->Append("three\r");
  EXPECT_FALSE(this->writer.lock_held());  // its time was up
  this->Append("four\r");
  EXPECT_TRUE(this->writer.lock_held());  // a new batch
  this->writer.Close();
  EXPECT_FALSE(this->writer.lock_held());
  EXPECT_EQ(this->Messages(), 4u);
  EXPECT_EQ(this->CountInHeader(), 4u);
  this->writer.Open(this->Base());
  EXPECT_FALSE(this->writer.batches());
  this->Append("five\r");
  EXPECT_FALSE(this->writer.lock_held());
  this->writer.Close();
  EXPECT_EQ(this->Messages(), 5u);
  EXPECT_EQ(this->waits, 0);
}

// A base's offsets are 32-bit: a message that would take a file past the
// limit stops with the run-time error 101 (naming the file, at the format's
// writer) before any of it is written; one that just fits is written as
// it would be without a limit. The limit is lowered here, for a header-sized
// message and for a long text.
TYPED_TEST(WriterTest, AMessagePastTheOffsetLimitStopsWithError101) {
  for (const std::size_t length : {std::size_t{6}, std::size_t{5000}}) {
    SCOPED_TRACE(length);
    const std::string text(length, 't');
    // Unlimited: the largest file of the base after the second message.
    this->writer.Create(this->Base("WHOLE"));
    this->Append("first\r");
    this->Append(text);
    this->writer.Close();
    std::int64_t needed = 0;
    for (const Bytes& file : this->Files("WHOLE")) {
      needed = std::max(needed, static_cast<std::int64_t>(file.size()));
    }
    // Just enough room.
    this->writer.Create(this->Base("FITS"));
    this->Append("first\r");
    this->writer.offset_limit() = needed;
    this->Append(text);
    this->writer.Close();
    EXPECT_EQ(this->Files("FITS"), this->Files("WHOLE"));
    // One byte less: the base is left as one of the first message alone
    // (whose base header a batched base writes when it is closed).
    this->writer.offset_limit() = BaseWriter::kOffsetLimit;
    this->writer.Create(this->Base("ONE"));
    this->Append("first\r");
    this->writer.Close();
    const std::vector<Bytes> before = this->Files("ONE");
    this->writer.Create(this->Base());
    this->Append("first\r");
    this->writer.offset_limit() = needed - 1;
    try {
      this->Append(text);
      FAIL() << "no run-time error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), kDiskWriteError);
      EXPECT_EQ(error.location().substr(0, error.location().find(':')), Format<TypeParam>::kSource);
      EXPECT_NE(error.detail().find(this->dir.path()), std::string::npos) << error.detail();
      EXPECT_NE(error.detail().find("4 GiB"), std::string::npos) << error.detail();
    }
    EXPECT_FALSE(this->writer.lock_held());
    this->writer.Close();
    this->writer.offset_limit() = BaseWriter::kOffsetLimit;
    EXPECT_EQ(this->Files(), before);
  }
}

// The real limit, on a text file made sparse to just below 4 GiB (no data
// behind it): the last message that fits ends at byte 4 GiB - 1, the next
// one is refused, and no offset wraps.
TYPED_TEST(WriterTest, TheOffsetLimitIsFourGibibytes) {
  using F = Format<TypeParam>;
  this->writer.Create(this->Base());
  this->Append("first\r");
  this->writer.Close();
  const std::string text_file = this->Path(F::kTextFile);
  const std::int64_t start = BaseWriter::kOffsetLimit - F::kTextFileOverhead - 9;
  ASSERT_EQ(truncate(text_file.c_str(), start), 0);
  struct stat st {};
  ASSERT_EQ(stat(text_file.c_str(), &st), 0);
  if (st.st_blocks * 512 > 16 * 1024 * 1024)
    GTEST_SKIP() << "this file system makes no sparse files";
  this->writer.Open(this->Base());
  EXPECT_THROW(this->Append("ten bytes!"), RuntimeError);
  ASSERT_EQ(stat(text_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, start);
  this->Append("nine byte");
  ASSERT_EQ(stat(text_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, BaseWriter::kOffsetLimit);
  this->writer.Close();
  EXPECT_EQ(this->Messages(), 2u);
}

}  // namespace
}  // namespace korva
