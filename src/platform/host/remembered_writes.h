// The last few small writes made through a file this program created, and
// the bytes read back from it (up to 4 pieces of at most 1 KB): a read of
// bytes among them is answered from memory. That holds while this program
// is the file's only writer; File forgets them whenever another writer may
// have been at work. A piece never read back is replaced first, then the
// least recently used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korva {

class RememberedWrites {
 public:
  static constexpr std::size_t kPieces = 4;
  static constexpr std::size_t kPieceBytes = 1024;

  // Copies `bytes` at `offset` into `out` when one piece holds all of them.
  bool Read(std::int64_t offset, std::uint8_t* out, std::size_t bytes);
  // What is now at `offset`: every piece it overlaps takes its bytes, and it
  // is kept as a piece of its own (when at most kPieceBytes) unless one
  // holds all of it already. `read`: bytes read back from the file.
  void Remember(std::int64_t offset, const std::uint8_t* in, std::size_t bytes, bool read = false);
  void Forget();

 private:
  struct Piece {
    std::int64_t offset = 0;
    std::size_t length = 0;  // 0: unused
    std::uint64_t used = 0;
    bool read = false;  // read back since: kept before those never read
    std::array<std::uint8_t, kPieceBytes> bytes;
  };
  std::array<Piece, kPieces> pieces_{};
  std::uint64_t clock_ = 0;
};

}  // namespace korva
