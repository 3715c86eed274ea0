/*
 * Builds the numbered run-time error and the words that go with it. A host errno passes through
 * DosErrorFromErrno to a DOS number, and DosErrorText or HostErrorText gives the wording.
 * RaiseRuntimeError throws the number, the detail and the source place together, and
 * RaiseForCurrentException brings other exceptions to the same form.
 */
#include "platform/host/error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string_view>
#include <system_error>

#include "platform/host/interrupt.h"

namespace korva {

std::string RuntimeError::Report() const {
  char number[8];
  // The remainder keeps the number to three digits and a possible sign, which fits the buffer: 2
  // becomes "002".
  std::snprintf(number, sizeof number, "%03d", code_ % 1000);
  return std::string("Runtime error ") + number + " at " + location_ + ".";
}

void RaiseRuntimeError(int code, const std::string& detail, std::source_location where) {
  std::string_view file = where.file_name();
  auto slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  throw RuntimeError(code, std::string(file) + ":" + std::to_string(where.line()), detail);
}

void RaiseForCurrentException(std::string_view place, std::source_location where) {
  const std::string in = " (in " + std::string(place) + ")";
  try {
    // Throws the exception being handled once more, only to sort it by type below. Outside a catch
    // handler there is none, and the program would terminate.
    throw;
  } catch (const RuntimeError&) {
    // This type and InputEnded derive from std::runtime_error, so their handlers must stand before
    // the one for std::exception, or both would turn into error 201.
    throw;
  } catch (const InputEnded&) {
    throw;
  } catch (const std::bad_alloc&) {
    RaiseRuntimeError(kHeapOverflow, "heap overflow: no memory to be had" + in, where);
  } catch (const std::system_error& error) {
    RaiseRuntimeError(DosErrorFromErrno(error.code().value()), error.what() + in, where);
  } catch (const std::exception& error) {
    RaiseRuntimeError(kRangeCheckError, std::string("range check error: ") + error.what() + in,
                      where);
  } catch (...) {
    RaiseRuntimeError(kRangeCheckError, "range check error: an unknown fault" + in, where);
  }
}

int DosErrorFromErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
      // The host gives ENOENT for a missing directory on the way as well. File::Delete looks at
      // the directory itself to tell the two apart.
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    case EAGAIN:
    case EDEADLK:
      return kLockViolation;
    case EINTR:  // a signal cut the call short: the ending it asked for
      return InterruptExitCode();
    default:
      // An errno without a case of its own, such as EIO or ELOOP, ends up as 100.
      return kDiskReadError;
  }
}

std::string DosErrorText(int code) {
  switch (code) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kInvalidHandle:
      return "invalid file handle";
    case kInvalidDrive:
      return "invalid drive (map it with KORVA_DRIVE_<letter>)";
    case kLockViolation:
      return "lock violation: another program holds the file";
    case kDiskReadError:
      return "disk read error (read past the end of the file)";
    case kDiskWriteError:
      return "disk write error (the disk may be full)";
    case kFileNotOpen:
      return "file not open";
    case kRangeCheckError:
      return "range check error";
    case kBreak:
      return "interrupted by Ctrl-C";
    // These codes are 128 plus the signal's number, as shells report it: SIGHUP is 1, so 129;
    // SIGTERM is 15, so 143.
    case 128 + SIGHUP:
      return "the terminal was closed (SIGHUP)";
    case 128 + SIGTERM:
      return "ended by SIGTERM";
    case 128 + SIGQUIT:
      return "ended by SIGQUIT";
    default:
      return "error";
  }
}

}  // namespace korva

namespace korva {

std::string HostErrorText(int error_number) {
  // Without these cases the DOS text would mislead: EXDEV would fall to 100 and speak of reading
  // past the end of the file.
  switch (error_number) {
    case EXDEV:
      return "the two names lie on different mounts (EXDEV): a link or a rename cannot join them";
    case ELOOP:
      return "a symbolic link stands where a file was expected (ELOOP)";
    case EROFS:
      return "access denied: the file system is mounted read-only (EROFS)";
    case EMLINK:
      return "the file has as many links as its file system allows (EMLINK)";
    case ENAMETOOLONG:
      return "the name is too long for the file system (ENAMETOOLONG)";
    case EEXIST:
      return "another file already has the name (EEXIST)";
    case EIO:
      return "disk read error: the device reported an input/output error (EIO)";
    default:
      return DosErrorText(DosErrorFromErrno(error_number));
  }
}

}  // namespace korva
