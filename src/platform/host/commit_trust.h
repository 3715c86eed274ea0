// What the reading side of the commit (platform/host/commit.h) shares between
// its files: a JOURNAL or DONE read with the care that a file another hand
// may have written calls for, and the checks of a commit folder itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/commit.h"
#include "platform/host/staging_volume.h"
#include "platform/host/volume.h"

namespace korva {

// The text of the commit file at `path`, if it is a regular file (a link
// is never followed) that belongs to the user running korva or to root, of
// at most CommitJournal::kMostBytes, whose first line is `first_line`; the
// first line is read and compared before the rest. Else nothing, and `why`
// (when given) says what is wrong; a file that is not there leaves it empty.
std::optional<std::string> ReadCommitFile(Volume& volume, const std::string& path,
                                          std::string_view first_line, std::string* why = nullptr);

// Why the folder at `path` may not be trusted (a link, not a directory,
// another user's, writable by others), in words; empty when it may.
std::string FolderDistrust(Volume& volume, const std::string& path);

// The first line of DONE.
inline constexpr std::string_view kDoneBegins = "korva commit finished";

// The journal that `text` holds, read strictly: its first line, a keep
// line, entry lines and an end line, nothing else (a JOURNAL.UNDONE may go
// on after its end). Nothing when it is not whole or holds any other line.
std::optional<CommitJournal> ParseJournal(std::string_view text, const std::string& folder,
                                          bool undone = false);

// A line of DONE: a target and how it looked when the commit was done.
struct DoneLine {
  std::string target;
  Fingerprint then;
};
// The lines of DONE, or nothing when any line is not one CarryOut writes.
std::optional<std::vector<DoneLine>> ParseDone(std::string_view text);

// A decimal number that fills `text` and fits `value`'s type.
bool ParseNumber(std::string_view text, std::int64_t& value);
bool ParseNumber(std::string_view text, std::uint64_t& value);

}  // namespace korva
