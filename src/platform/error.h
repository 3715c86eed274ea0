// The one run-time error of both programs: a failed file operation (or a failed
// console write) stops the run with a DOS error number and the place it failed.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace korva {

// DOS error numbers and the run-time library's own codes used by this system.
enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidDrive = 15,
  kLockViolation = 33,
  kDiskFull = 39,
  kDiskReadError = 100,  // also: read past the end of a file
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kRangeCheckError = 201,  // a record field reached outside its record
  kBreak = 255,  // Ctrl-C
};

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int code, std::string location, std::string detail)
      : std::runtime_error(detail), code_(code), location_(std::move(location)) {}
  int code() const { return code_; }
  // Where it failed, as "file.cpp:line".
  const std::string& location() const { return location_; }
  // What failed, in words ("opening /srv/bbs/RG/SCHEME.DAT: file not found").
  std::string detail() const { return what(); }
  // "Runtime error 002 at file.cpp:88."
  std::string Report() const;

 private:
  int code_;
  std::string location_;
};

[[noreturn]] void RaiseRuntimeError(int code, const std::string& detail,
                                    std::source_location where = std::source_location::current());

// Maps a host errno value onto the DOS error number a DOS program would have seen.
int DosErrorFromErrno(int error_number);

// A short text for a DOS error number ("file not found").
std::string DosErrorText(int code);

}  // namespace korva
