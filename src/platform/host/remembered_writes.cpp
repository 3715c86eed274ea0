/*
 * Keeps copies of short stretches of a file and answers reads from them. Remember patches each
 * overlapping piece before it adds a new one, so overlapping pieces agree and Read may take the
 * first that fits. Both stamp a piece from the growing clock_, which gives the order of last use.
 */
#include "platform/host/remembered_writes.h"

#include <algorithm>
#include <cstring>

namespace korva {

bool RememberedWrites::Read(std::int64_t offset, std::uint8_t* out, std::size_t bytes) {
  for (Piece& piece : pieces_) {
    if (piece.length > 0 && offset >= piece.offset &&
        offset + static_cast<std::int64_t>(bytes) <=
            piece.offset + static_cast<std::int64_t>(piece.length)) {
      std::memcpy(out, piece.bytes.data() + (offset - piece.offset), bytes);
      piece.used = ++clock_;
      piece.read = true;
      return true;
    }
  }
  return false;
}

void RememberedWrites::Remember(std::int64_t offset, const std::uint8_t* in, std::size_t bytes,
                                bool read) {
  if (bytes == 0) return;
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes);
  // The new bytes replace one never read back, the least recently used of
  // those (an unused piece has used 0), or else the least recently used one.
  Piece* oldest = &pieces_[0];
  bool kept = false;
  for (Piece& piece : pieces_) {
    if (piece.read < oldest->read || (piece.read == oldest->read && piece.used < oldest->used)) {
      oldest = &piece;
    }
    if (piece.length == 0) continue;
    std::int64_t piece_end = piece.offset + static_cast<std::int64_t>(piece.length);
    std::int64_t from = std::max(offset, piece.offset), to = std::min(end, piece_end);
    if (from >= to) continue;
    // With a piece of 50 bytes at 100, a write of 10 bytes at 120 lands at index 20 and needs no
    // piece of its own.
    std::memcpy(piece.bytes.data() + (from - piece.offset), in + (from - offset),
                static_cast<std::size_t>(to - from));
    if (from == offset && to == end) {
      kept = true;
      piece.used = ++clock_;
      piece.read = piece.read || read;
    }
  }
  // A write too large to keep still had to patch the overlaps above, or Read would return old
  // bytes.
  if (kept || bytes > kPieceBytes) return;
  oldest->offset = offset;
  oldest->length = bytes;
  oldest->used = ++clock_;
  oldest->read = read;
  std::memcpy(oldest->bytes.data(), in, bytes);
}

void RememberedWrites::Forget() {
  for (Piece& piece : pieces_) {
    piece.length = 0;
    piece.used = 0;
    piece.read = false;
  }
}

}  // namespace korva
