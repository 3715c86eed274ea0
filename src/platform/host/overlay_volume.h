// The dry run's volume: the host's files as the run sees them, every change
// kept in a scratch directory. A write to host path P goes to the scratch
// directory followed by P's canonical form (absolute, with ".", ".." and
// symbolic links resolved on the part of P that exists), so no path, however
// it climbs, names anything outside the scratch directory; a read of P reads
// what the run wrote there, else the host's own file. Removing a host file
// only hides it. Paths already inside the scratch directory stand for
// themselves.
#pragma once

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/volume.h"

namespace korva {

class OverlayVolume final : public ForwardingVolume {
 public:
  // `scratch_directory` must exist; it is taken in its canonical form.
  OverlayVolume(Volume& base, const std::string& scratch_directory);

  const std::string& scratch_directory() const { return scratch_; }
  // The canonical form of a host path (absolute, no ".", "..", or links on
  // its existing part), or nothing for a path no host can name (a NUL byte,
  // a loop of links).
  std::optional<std::string> Canonical(const std::string& path);
  // The file in the scratch directory that stands in for a host path.
  std::optional<std::string> StandIn(const std::string& path);

  int Open(const std::string& path, int flags, mode_t mode = 0666) override;
  int Status(const std::string& path, struct stat& status, bool follow_links = true) override;
  int ReadLink(const std::string& path, std::string& target) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path) override;
  int ListDirectory(const std::string& path, std::vector<std::string>& names) override;
  // Temporary files beside a file (korvamci's) are not made on a dry run's
  // overlay: they would be made on the host.
  int MakeTemporaryFile(std::string&) override { return -EROFS; }
  int CopyPermissions(int, mode_t, uid_t, gid_t) override { return -EROFS; }
  std::int64_t FreeSpace(const std::string& path) override;
  // From the merged listing of the host's directory and its stand-in.
  std::optional<std::string> FindIgnoringCase(const std::string& directory,
                                              const std::string& name) override {
    return Volume::FindIgnoringCase(directory, name);
  }

  // Of the stand-in when there is one, else of the host's file.
  int Access(const std::string& path, int mode) override;
  // A new directory among the stand-ins: the pattern becomes its path in
  // the scratch directory, which stands for itself.
  int MakeUniqueDirectory(std::string& pattern) override;
  // The stand-in's tree goes, and the host's directory is hidden.
  int RemoveTree(const std::string& path) override;

 private:
  bool Inside(const std::string& canonical) const;
  bool Hidden(const std::string& canonical) const { return removed_.count(canonical) != 0; }
  bool Exists(const std::string& path, bool follow_links = true);
  // Makes the directories above a stand-in.
  int MakeParents(const std::string& stand_in);
  // Copies the host's file into its stand-in, unless the stand-in exists.
  int CopyUp(const std::string& canonical, const std::string& stand_in);

  std::string scratch_;
  std::set<std::string> removed_;  // canonical host paths the run removed
};

}  // namespace korva
