// The names in host directories, for finding a file whose name differs only
// in case from the one asked for.
//
// A DOS name matches an entry of any case, so a name the host does not have
// as written is looked for in its directory's listing. Reading the listing
// for every such name makes a run grow with the square of its areas: every
// new base, file list and menu file is such a name, looked for in a
// directory that holds all the ones made before it. So each directory is
// listed once and kept: the host tells of every entry made, removed or
// renamed in it from then on (inotify), whoever made the change, this
// program or another one, and the listing follows before it answers. A
// directory that is removed, or whose path comes to name another directory,
// is listed afresh. One may be asked from several threads at once. When the
// host cannot watch a directory (no inotify instance or watch to be had),
// its listing is read for every question, as before.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korva {

class DirectoryListings {
 public:
  // `keep` false: nothing is kept, every question reads the directory.
  explicit DirectoryListings(bool keep = true);
  DirectoryListings(const DirectoryListings&) = delete;
  DirectoryListings& operator=(const DirectoryListings&) = delete;
  ~DirectoryListings();

  // The entry of host directory `directory` (empty: the current one) whose
  // name equals `name` ignoring case; of several, the smallest, so that the
  // answer does not depend on the directory's order. Nothing when there is
  // none or the directory cannot be read.
  std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name);

  // How many times a directory's listing has been read from the host.
  std::size_t listings_read() const;

 private:
  // The names by their upper-cased form (several names may share one).
  using Names = std::unordered_multimap<std::string, std::string>;
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    Names names;
  };

  // Reads the directory's names from the host; false when it cannot be read.
  bool ReadListing(const std::string& directory, Names& names);
  // Applies what the host has told of changes since the last question.
  void FollowChanges();
  void Forget(int watch);

  mutable std::mutex mutex_;
  int inotify_ = -1;
  // The listings by the host's watch of the directory; the watch of each
  // directory path asked about (paths of one directory share one watch).
  std::unordered_map<int, Listing> listings_;
  std::unordered_map<std::string, int> watches_;
  std::size_t listings_read_ = 0;
};

}  // namespace korva
