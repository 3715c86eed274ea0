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

  // The DOS error number a DOS program would get opening it: 0 (it is an
  // ordinary file), 2, 3, 5 or 15.
  int OpenError() const;
};

class Host;
class Volume;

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
