// A volume that remembers what it has been told of paths (their status,
// access, links and names found ignoring case) for a stretch of work that
// only reads an installation: the check before a run resolves and probes
// every file of its plan several times over, and each time the host would
// walk the same directories again. Whatever changes a file through it
// forgets all it remembered.
#pragma once

#include <sys/stat.h>

#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/host/host.h"
#include "platform/host/mapped_memory.h"
#include "platform/host/volume.h"

namespace korva {

class LookupCacheVolume final : public ForwardingVolume {
 public:
  explicit LookupCacheVolume(Volume& base)
      : ForwardingVolume(base), base_shared_(base.SharedByThreads()) {}

  bool SharedByThreads() const override { return base_shared_; }
  int Status(const std::string& path, struct stat& status, bool follow_links = true) override;
  int Access(const std::string& path, int mode) override;
  int ReadLink(const std::string& path, std::string& target) override;
  std::optional<std::string> FindIgnoringCase(const std::string& directory,
                                              const std::string& name) override;

  // What changes the host makes the remembered answers stale.
  int Open(const std::string& path, int flags, mode_t mode = 0666) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int Exchange(const std::string& a, const std::string& b) override;
  int RemoveDirectory(const std::string& path) override;
  int MakeTemporaryFile(std::string& path_template) override;
  int MakeUniqueDirectory(std::string& pattern) override;
  int RemoveTree(const std::string& path) override;

 private:
  void Forget();

  const bool base_shared_;
  // What the cache holds lives in pages of its own, which go back to the
  // host with it: the thousands of small entries of a large board's check
  // would otherwise be scattered over the heap between what stays.
  MappedMemory pages_;
  std::pmr::unsynchronized_pool_resource memory_{&pages_};  // under mutex_
  // mutex_ guards the maps below (and memory_), never held over a call to
  // the host.
  std::mutex mutex_;
  // What a status said, as much of it as a lookup uses: a whole struct
  // stat for each of the thousands of paths a large board has would double
  // what the check holds.
  struct Seen {
    int result;
    mode_t mode;
    nlink_t links;
    uid_t owner;
    gid_t group;
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
  };
  using Text = std::pmr::string;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  };
  template <typename Value>
  using Map = std::pmr::unordered_map<Text, Value, TextHash, TextEqual>;
  // Keyed by the path and a byte for how it was asked (following links,
  // the access mode).
  Map<Seen> status_{&memory_};
  Map<int> access_{&memory_};
  Map<std::pair<int, Text>> links_{&memory_};
  // By directory NUL name: the name found, or empty when there is none.
  Map<Text> names_{&memory_};
  // A directory asked about for this many names is listed once, and its
  // names are found in that listing from then on: a large board's message
  // directory is asked about each of its new bases, and the host would be
  // asked each time.
  static constexpr int kListAfter = 16;
  Map<int> asked_{&memory_};  // names asked, by directory
  // The listed directories' names by their upper-cased form.
  Map<std::pmr::unordered_multimap<Text, Text, TextHash, TextEqual>> listings_{&memory_};
};

// The host's volume behind a lookup cache while it lives; the volume it had
// before afterwards.
class CachedLookups {
 public:
  explicit CachedLookups(Host& host)
      : host_(host), previous_(host.volume()), cache_(host.volume()) {
    host_.set_volume(cache_);
  }
  CachedLookups(const CachedLookups&) = delete;
  CachedLookups& operator=(const CachedLookups&) = delete;
  ~CachedLookups() { host_.set_volume(previous_); }

 private:
  Host& host_;
  Volume& previous_;
  LookupCacheVolume cache_;
};

}  // namespace korva
