// Little-endian integer fields, the one way every integer of a data file is
// read and written (in the manner of LLVM's support::ulittle32_t): a field is
// an array of bytes with alignment 1, read and written as a host integer, so a
// struct of these fields (the message base headers) has exactly the layout of
// the published format on any host, and a fixed-size record (records/record.h)
// reads its integer fields through them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korva {

template <typename T>
class LittleEndian {
  static_assert(std::is_integral_v<T>);
  using Unsigned = std::make_unsigned_t<T>;

 public:
  constexpr LittleEndian() = default;
  constexpr LittleEndian(T value) { *this = value; }  // NOLINT: implicit, like the integer

  constexpr operator T() const {  // NOLINT: implicit, like the integer
    Unsigned v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      v = static_cast<Unsigned>(v |
                                static_cast<Unsigned>(static_cast<Unsigned>(bytes_[i]) << (8 * i)));
    }
    return static_cast<T>(v);
  }
  constexpr LittleEndian& operator=(T value) {
    auto v = static_cast<Unsigned>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes_[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return *this;
  }
  // Wrapping arithmetic in the field's own width.
  constexpr LittleEndian& operator+=(T delta) {
    return *this = static_cast<T>(static_cast<Unsigned>(static_cast<Unsigned>(T(*this)) +
                                                        static_cast<Unsigned>(delta)));
  }

 private:
  std::array<std::uint8_t, sizeof(T)> bytes_{};
};

using ulittle16_t = LittleEndian<std::uint16_t>;
using ulittle32_t = LittleEndian<std::uint32_t>;
using little16_t = LittleEndian<std::int16_t>;
using little32_t = LittleEndian<std::int32_t>;

static_assert(sizeof(ulittle16_t) == 2 && alignof(ulittle16_t) == 1);
static_assert(sizeof(ulittle32_t) == 4 && alignof(ulittle32_t) == 1);
static_assert(std::is_standard_layout_v<ulittle32_t> && std::is_trivially_copyable_v<ulittle32_t>);

}  // namespace korva
