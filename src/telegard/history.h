// HISTORY.DAT: the Telegard system history, one record of 103 bytes a day.
// The history stage builds each record from zero bytes and sets the fields
// named here; the ones it has no value for stay zero.
#pragma once

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace tg::history {
inline constexpr std::size_t kRecordSize = 103;

inline constexpr Field kDate = TextField(0, 8);             // the day, as Renegade wrote it
inline constexpr Field kNodeCounts = BytesField(9, 8);      // zero
inline constexpr Field kActive = WordField(17);             // minutes the board was in use
inline constexpr Field kNewUserCounts = BytesField(19, 8);  // zero
inline constexpr Field kCallers = WordField(27);            // calls
inline constexpr Field kHourlyUsage = BytesField(29, 32);   // zero
inline constexpr Field kPosts = WordField(61);              // public messages
inline constexpr Field kEmail = WordField(63);              // private mail
inline constexpr Field kFeedback = WordField(65);           // feedback and new users
inline constexpr Field kErrors = WordField(67);
inline constexpr Field kDownloads = WordField(69);         // files downloaded, kept to 16 bits
inline constexpr Field kPrivateDownloads = WordField(71);  // zero
inline constexpr Field kUploads = WordField(73);           // files uploaded
inline constexpr Field kUsage = WordField(75);             // percent of the day in use
inline constexpr Field kHangups = WordField(77);           // calls that ended with errors
inline constexpr Field kUploadedK = LongField(79);         // kilobytes uploaded
inline constexpr Field kDownloadedK = LongField(83);       // kilobytes downloaded
inline constexpr Field kReserved = BytesField(87, 16);     // zero

static_assert(FieldsLaidOut({kDate, kNodeCounts, kActive, kNewUserCounts, kCallers, kHourlyUsage,
                             kPosts, kEmail, kFeedback, kErrors, kDownloads, kPrivateDownloads,
                             kUploads, kUsage, kHangups, kUploadedK, kDownloadedK, kReserved},
                            kRecordSize));
}  // namespace tg::history

using HistoryRecord = Record<tg::history::kRecordSize>;

}  // namespace korva
