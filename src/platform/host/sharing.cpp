/*
 * Decides the DOS open mode and turns record ranges into byte ranges for the file's locks. StartUp
 * must come before the other calls: while share_present is false, SetFileMode changes nothing and
 * both region calls return false without touching the file.
 */
#include "platform/host/sharing.h"

namespace korva {

void FileSharing::StartUp(bool share_installed) {
  share_present = share_installed;
  if (share_present) default_open_mode = kOpenReadWriteDenyNone;
}

void FileSharing::SetFileMode(std::uint8_t mode) {
  if (!share_present) return;
  int access = mode & 0x0f;
  int sharing = mode & 0xf0;
  // $42 splits into access 2 and sharing $40 and is taken; $12 fails on its sharing part, $03 on
  // its access.
  if (access <= 2 && (sharing == 0x00 || sharing == 0x30 || sharing == 0x40)) {
    default_open_mode = mode;
  }
}

namespace {
// The byte range of a record range, computed in 32 bits as DOS did.
std::pair<std::int64_t, std::int64_t> ByteRange(const File& file, std::int32_t first,
                                                std::int32_t count) {
  auto size = static_cast<std::uint32_t>(file.record_size());
  // Unsigned products wrap and then widen without a sign: record -1 of 128 bytes starts at
  // 4294967168.
  auto offset = static_cast<std::uint32_t>(first) * size;
  auto length = static_cast<std::uint32_t>(count) * size;
  return {offset, length};
}
}  // namespace

bool LockRegion(const FileSharing& sharing, File& file, std::int32_t first_record,
                std::int32_t count) {
  if (!sharing.share_present) return false;
  auto [offset, length] = ByteRange(file, first_record, count);
  return file.LockBytes(offset, length);
}

bool UnlockRegion(const FileSharing& sharing, File& file, std::int32_t first_record,
                  std::int32_t count) {
  if (!sharing.share_present) return false;
  auto [offset, length] = ByteRange(file, first_record, count);
  return file.UnlockBytes(offset, length);
}

}  // namespace korva
