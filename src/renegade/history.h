// HISTORY.DAT: the Renegade system history, one record of 45 bytes a day.
// Only read. Every field the history stage reads is named here; the bytes at
// 9 to 12 and 15, 16 are not read.
#pragma once

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace rg::history {
inline constexpr std::size_t kRecordSize = 45;

inline constexpr Field kDate = TextField(0, 8);        // the day, "MM/DD/YY"
inline constexpr Field kActive = WordField(13);        // minutes the board was in use
inline constexpr Field kCallers = WordField(17);       // calls
inline constexpr Field kPosts = WordField(19);         // public messages
inline constexpr Field kEmail = WordField(21);         // private mail
inline constexpr Field kFeedback = WordField(23);      // feedback and new users
inline constexpr Field kErrors = WordField(25);        // the fifth counter of the day
inline constexpr Field kDownloads = WordField(27);     // files downloaded on the board ...
inline constexpr Field kNetDownloads = WordField(29);  // ... and through the network
inline constexpr Field kUploads = WordField(31);       // files uploaded
inline constexpr Field kUsage = WordField(33);         // percent of the day in use
inline constexpr Field kHangups = WordField(35);       // calls that ended with errors
inline constexpr Field kUploadedK = LongField(37);     // kilobytes uploaded
inline constexpr Field kDownloadedK = LongField(41);   // kilobytes downloaded

// Every field, in the order of the record.
inline constexpr Field kFields[] = {kDate,     kActive,  kCallers,   kPosts,        kEmail,
                                    kFeedback, kErrors,  kDownloads, kNetDownloads, kUploads,
                                    kUsage,    kHangups, kUploadedK, kDownloadedK};
static_assert(FieldsLaidOut(kFields, kRecordSize));
}  // namespace rg::history

using RenegadeHistoryRecord = Record<rg::history::kRecordSize>;

}  // namespace korva
