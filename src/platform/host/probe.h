// What a DOS path is on this host, said without opening anything: for the
// messages of an abort and the rows of the pre-flight check, which name what
// is missing or in the way and where it was looked for.
#pragma once

#include <string>
#include <string_view>

namespace korva {

struct PathProbe {
  enum Kind {
    kUnmappedDrive,  // the drive letter is not mapped: no host path
    kNoDirectory,    // the directory it would be in does not exist
    kMissing,        // the directory is there, the entry is not
    kFile,           // an ordinary file
    kDirectory,      // a directory
    kOther,          // something else (a device, a socket)
  };
  Kind kind = kUnmappedDrive;
  std::string host_path;       // empty for kUnmappedDrive
  std::string host_directory;  // the host directory it is (or would be) in
  // A new entry can be made in the directory, and (kFile) the file can be
  // written: DOS's read-only attribute is a file or directory without any
  // write permission bit, for every user; beyond that the host decides.
  bool directory_writable = false;
  bool writable = false;
  // kFile: this user can read it.
  bool readable = false;
  // kOther: what it is, in words ("a FIFO", "a device", "a socket").
  std::string other_kind;
  // A symbolic link whose target is not there (kind says what the target's
  // place is: kMissing, or kNoDirectory when the target's directory is not
  // there either); `link_target` is its text.
  bool dangling_link = false;
  std::string link_target;
  // The host path is longer than the host takes (PATH_MAX), or one of its
  // names longer than a name may be (NAME_MAX): kNoDirectory, as the host
  // says, but nothing is missing.
  bool too_long = false;

  // The DOS error number a DOS program would get opening it: 0 (it is an
  // ordinary file), 2, 3, 5 or 15.
  int OpenError() const;
};

class Host;
class Volume;

// Which file a path names, to tell two paths that lead to one file apart
// from two files: a file that is there by its device and inode (whatever
// links, spellings or shared directories lead to it), one that is not there
// yet by its directory's device and inode and its name in upper case (as a
// DOS program would find it). Empty when not even the directory is there.
struct PathIdentity {
  bool known = false;
  bool exists = false;
  unsigned long long device = 0, inode = 0;
  std::string name;  // upper case, when it is not there
  bool operator==(const PathIdentity& other) const {
    return known && other.known && exists == other.exists && device == other.device &&
           inode == other.inode && name == other.name;
  }
};
PathIdentity IdentifyHostPath(const Host& host, const std::string& host_path);
PathIdentity IdentifyPath(const Host& host, std::string_view dos_path);

// Looked at through the host's volume.
PathProbe ProbePath(const Host& host, std::string_view dos_path);

// The DOS error number for a read (or write) of the file at `dos_path`:
// like PathProbe::OpenError, and 5 when it is to be written and cannot be.
int WriteProbeError(const PathProbe& probe);

// For a host file that this program writes by itself (the --report file):
// true when it can be created or written; else the reason in `why`. Nothing
// is left behind by the test. Looked at through `volume`.
bool HostFileWritable(Volume& volume, const std::string& host_path, std::string* why);

}  // namespace korva
