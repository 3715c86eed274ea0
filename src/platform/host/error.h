// The one run-time error of both programs: a failed file operation (or a failed
// console write) stops the run with a DOS error number and the place it failed.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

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
  kHeapOverflow = 203,     // no memory to be had
  kBreak = 255,            // Ctrl-C
};

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int code, std::string location, const std::string& detail)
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

// Scripted input has run out while the program waits for a key. It is not
// the run-time error: it passes through WithOneWayOut as it is, so that the
// program can end as the keys' end asks.
class InputEnded : public std::runtime_error {
 public:
  InputEnded() : std::runtime_error("the keyboard input ended while a key was awaited") {}
};

[[noreturn]] void RaiseRuntimeError(int code, const std::string& detail,
                                    std::source_location where = std::source_location::current());

// The run-time error for the exception being handled (see WithOneWayOut);
// it is rethrown when it is the run-time error or the end of scripted keys.
[[noreturn]] void RaiseForCurrentException(std::string_view place, std::source_location where);

// Runs `work` so that the run-time error is the only exception that leaves
// it (the one way out of a stage): another one from the standard library
// becomes the run-time error with the number the run-time library gave such
// a fault, 201 (range check error) for a value out of range or any other
// logic or library error, 203 (heap overflow) when memory could not be had,
// the DOS error number of a failed host call (std::system_error). `place`
// names where, for the detail. The end of scripted keys passes as it is.
template <typename Work>
decltype(auto) WithOneWayOut(Work&& work, std::string_view place,
                             std::source_location where = std::source_location::current()) {
  try {
    return work();
  } catch (const RuntimeError&) {
    throw;
  } catch (...) {
    RaiseForCurrentException(place, where);
  }
}

// Maps a host errno value onto the DOS error number a DOS program would have seen.
int DosErrorFromErrno(int error_number);

// A short text for a DOS error number ("file not found").
std::string DosErrorText(int code);

// The text of a failed host call's errno value: the DOS error's, but where
// the host's cause has no DOS name (two mounts, a link, a read-only file
// system), the host's own, so that the message says what really failed.
std::string HostErrorText(int error_number);

}  // namespace korva
