/*
 * Answers case-blind name lookups from directory listings kept in memory and updated by inotify
 * events. A question first applies the waiting events, then checks that the path still names the
 * listed directory, and reads the directory again when no listing fits. watches_ leads from a path
 * to a watch number and listings_ from that number to the names, so a path may outlive its listing
 * and is then listed anew. The public methods take mutex_; the private ones rely on it being held.
 */
#include "platform/host/dirlistings.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/host/names_by_case.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// What changes a listing: an entry made, removed or renamed; and the
// directory itself going away.
constexpr std::uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

DirectoryListings::DirectoryListings(bool keep) {
  // A failed inotify_init1 gives -1, the same as keep being false, and both lead to a fresh read
  // for each question. Without IN_NONBLOCK, FollowChanges would hang in read once the events ran
  // out.
  if (keep) inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

DirectoryListings::~DirectoryListings() {
  if (inotify_ >= 0) close(inotify_);
}

bool DirectoryListings::ReadListing(const std::string& directory, Names& names) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.empty() ? "." : directory.c_str()),
                                          closedir);
  if (!dir) return false;
  ++listings_read_;
  names.clear();
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace(UpperCase(name), std::string(name));
  }
  return true;
}

void DirectoryListings::Forget(int watch) {
  listings_.erase(watch);
  // Several paths can hold the same watch number, so the whole map is searched rather than one key
  // erased.
  std::erase_if(watches_, [watch](const auto& path) { return path.second == watch; });
}

void DirectoryListings::FollowChanges() {
  if (inotify_ < 0 || listings_.empty()) return;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t got = read(inotify_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;  // EAGAIN: nothing more has changed
    }
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Events vary in length, and len includes the NUL padding after the name: with len 16 the
      // next event starts 16 + 16 = 32 bytes on.
      at += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        // Changes were lost: every listing is read again when next asked.
        listings_.clear();
        continue;
      }
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        Forget(event->wd);
        // A moved directory is still watched under its new path, so the watch is ended here; a
        // deleted one loses its watch by itself.
        if (event->mask & IN_MOVE_SELF) inotify_rm_watch(inotify_, event->wd);
        continue;
      }
      auto listing = listings_.find(event->wd);
      // An event without a name concerns the directory itself, and a watch may have lost its
      // listing to an overflow.
      if (event->len == 0 || listing == listings_.end()) continue;
      std::string_view name(event->name);
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) AddName(listing->second.names, name);
      if (event->mask & (IN_DELETE | IN_MOVED_FROM)) RemoveName(listing->second.names, name);
    }
  }
}

std::size_t DirectoryListings::listings_read() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return listings_read_;
}

std::optional<std::string> DirectoryListings::FindIgnoringCase(const std::string& directory,
                                                               std::string_view name) {
  std::lock_guard<std::mutex> hold(mutex_);
  Names scratch;
  if (inotify_ < 0) {
    if (!ReadListing(directory, scratch)) return std::nullopt;
    return SmallestName(scratch, name);
  }
  FollowChanges();
  const char* host = directory.empty() ? "." : directory.c_str();
  struct stat st;
  if (stat(host, &st) != 0 || !S_ISDIR(st.st_mode)) {
    watches_.erase(directory);
    return std::nullopt;
  }
  auto watch = watches_.find(directory);
  if (watch != watches_.end()) {
    auto kept = listings_.find(watch->second);
    // A symbolic link pointed elsewhere, or a renamed parent, sends no event to this watch, so
    // device and inode are compared to see that the path still leads to the listed directory.
    if (kept != listings_.end() && kept->second.device == st.st_dev &&
        kept->second.inode == st.st_ino) {
      return SmallestName(kept->second.names, name);
    }
  }
  // Watched before it is read, so that nothing made while it is read is
  // missed (a change the listing already shows is applied again harmlessly).
  int watched = inotify_add_watch(inotify_, host, kWatched);
  if (!ReadListing(directory, scratch)) {
    watches_.erase(directory);
    return std::nullopt;
  }
  // Looked up before scratch is moved into listings_ below.
  std::optional<std::string> found = SmallestName(scratch, name);
  if (watched < 0) {
    watches_.erase(directory);  // not kept: read again next time
  } else {
    watches_[directory] = watched;
    listings_[watched] = Listing{st.st_dev, st.st_ino, std::move(scratch)};
  }
  return found;
}

}  // namespace korva
