// Copy tables: the field-by-field mappings of the system and user conversion
// stages (configuration, network, system, users, history) written as data.
// Each row names a target offset, a source offset and the kind of copy, so a
// table reads like the record layouts it comes from:
//
//     Text(722, 328, 40)        the first 40 characters of the source text
//     Byte(1228, 1029)          one byte
//     LowBytes(2143, 2819, 256) the low byte of 256 16-bit source entries
//
// Rows are applied in table order. A few rows need what only their stage
// knows (today's date, the record number); they are StageValue rows, and the
// stage fills them in through the callback it hands to ApplyCopyRows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/record.h"
#include "platform/text.h"

namespace korva {

enum class CopyKind : std::uint8_t {
  kText,            // string copy: the first `count` characters (the target's capacity)
  kUpperText,       // string copy, upper-cased
  kProperText,      // string copy, proper-cased
  kConstantText,    // the text `text`, capacity `count`
  kByte,            // byte copy
  kWord,            // 16-bit copy
  kLong,            // 32-bit copy
  kByteAsWord,      // the source byte as a 16-bit value (high byte 0)
  kWordAsLong,      // the unsigned 16-bit source as a 32-bit value (high half 0)
  kBytes,           // `count` bytes copied unchanged
  kRepeatedByte,    // the one source byte into each of `count` target bytes
  kLowBytes,        // the low byte of each of `count` 16-bit source entries
  kWordSum,         // source plus `second`, 16-bit, kept to 16 bits
  kLongDifference,  // source minus `second`, 32-bit, kept to 32 bits
  kConstant,        // the byte `value`
  kConstantWord,    // the 16-bit `value`
  kZero,            // `count` zero bytes
  kInvertedFlag,    // 1 when the source flag is 0, else 0
  kChoice,          // `count` tests, first decides: the first true gives `count`, the next
                    // `count` - 1 ..., none gives 0
  kFlagOfTarget,    // 1 when the target byte at `second` is not 0, else 0
  kStageValue,      // set by the stage: `value` says which value, `source` what it reads
};

// One test of a kChoice row: true when the source byte at `offset` has any of
// the bits of `mask` set (a whole-byte flag is mask FFh).
struct BitTest {
  std::uint16_t offset = 0;
  std::uint8_t mask = 0;
};

struct CopyRow {
  std::uint16_t target = 0;
  CopyKind kind = CopyKind::kZero;
  std::uint16_t source = 0;
  std::uint16_t count = 1;   // capacity, width or number of entries
  std::uint16_t second = 0;  // the second source of a sum or difference
  std::uint32_t value = 0;   // constant, or the stage's value number
  std::string_view text{};
  std::array<BitTest, 3> tests{};
};

// The row makers: each reads like a row of a record layout. They live in
// their own namespace so that their short names stay inside the tables.
namespace rows {

constexpr CopyRow Text(std::uint16_t target, std::uint16_t source, std::uint16_t capacity) {
  return {.target = target, .kind = CopyKind::kText, .source = source, .count = capacity};
}
constexpr CopyRow UpperText(std::uint16_t target, std::uint16_t source, std::uint16_t capacity) {
  return {.target = target, .kind = CopyKind::kUpperText, .source = source, .count = capacity};
}
constexpr CopyRow ProperText(std::uint16_t target, std::uint16_t source, std::uint16_t capacity) {
  return {.target = target, .kind = CopyKind::kProperText, .source = source, .count = capacity};
}
constexpr CopyRow ConstantText(std::uint16_t target, std::uint16_t capacity,
                               std::string_view text) {
  return {.target = target, .kind = CopyKind::kConstantText, .count = capacity, .text = text};
}
constexpr CopyRow Byte(std::uint16_t target, std::uint16_t source) {
  return {.target = target, .kind = CopyKind::kByte, .source = source};
}
constexpr CopyRow Word(std::uint16_t target, std::uint16_t source) {
  return {.target = target, .kind = CopyKind::kWord, .source = source, .count = 2};
}
constexpr CopyRow Long(std::uint16_t target, std::uint16_t source) {
  return {.target = target, .kind = CopyKind::kLong, .source = source, .count = 4};
}
constexpr CopyRow ByteAsWord(std::uint16_t target, std::uint16_t source) {
  return {.target = target, .kind = CopyKind::kByteAsWord, .source = source, .count = 2};
}
constexpr CopyRow WordAsLong(std::uint16_t target, std::uint16_t source) {
  return {.target = target, .kind = CopyKind::kWordAsLong, .source = source, .count = 4};
}
constexpr CopyRow Bytes(std::uint16_t target, std::uint16_t source, std::uint16_t count) {
  return {.target = target, .kind = CopyKind::kBytes, .source = source, .count = count};
}
constexpr CopyRow RepeatedByte(std::uint16_t target, std::uint16_t source, std::uint16_t count) {
  return {.target = target, .kind = CopyKind::kRepeatedByte, .source = source, .count = count};
}
constexpr CopyRow LowBytes(std::uint16_t target, std::uint16_t source, std::uint16_t entries) {
  return {.target = target, .kind = CopyKind::kLowBytes, .source = source, .count = entries};
}
constexpr CopyRow WordSum(std::uint16_t target, std::uint16_t source, std::uint16_t second) {
  return {
      .target = target, .kind = CopyKind::kWordSum, .source = source, .count = 2, .second = second};
}
constexpr CopyRow LongDifference(std::uint16_t target, std::uint16_t minuend,
                                 std::uint16_t subtrahend) {
  return {.target = target,
          .kind = CopyKind::kLongDifference,
          .source = minuend,
          .count = 4,
          .second = subtrahend};
}
constexpr CopyRow Constant(std::uint16_t target, std::uint8_t value) {
  return {.target = target, .kind = CopyKind::kConstant, .value = value};
}
constexpr CopyRow ConstantWord(std::uint16_t target, std::uint16_t value) {
  return {.target = target, .kind = CopyKind::kConstantWord, .count = 2, .value = value};
}
constexpr CopyRow Zero(std::uint16_t target, std::uint16_t count) {
  return {.target = target, .kind = CopyKind::kZero, .count = count};
}
constexpr CopyRow InvertedFlag(std::uint16_t target, std::uint16_t source) {
  return {.target = target, .kind = CopyKind::kInvertedFlag, .source = source};
}
// The first test that holds gives the highest value: Choice(t, {a, b}) is 2
// when a holds, otherwise 1 when b holds, otherwise 0.
constexpr CopyRow Choice(std::uint16_t target, BitTest highest, BitTest next) {
  return {.target = target, .kind = CopyKind::kChoice, .count = 2, .tests = {highest, next}};
}
constexpr CopyRow Choice(std::uint16_t target, BitTest highest, BitTest next, BitTest last) {
  return {.target = target, .kind = CopyKind::kChoice, .count = 3, .tests = {highest, next, last}};
}
constexpr BitTest Flag(std::uint16_t offset) {
  return {offset, 0xFF};
}
constexpr BitTest BitOf(std::uint16_t offset, int bit) {
  return {offset, static_cast<std::uint8_t>(1u << bit)};
}
constexpr CopyRow FlagOfTarget(std::uint16_t target, std::uint16_t other_target) {
  return {.target = target, .kind = CopyKind::kFlagOfTarget, .second = other_target};
}
// A value the stage computes; `width` is the target bytes it takes, `source`
// the source offset it reads (for the fit check and the reader).
constexpr CopyRow StageValue(std::uint16_t target, std::uint16_t width, std::uint32_t which,
                             std::uint16_t source = 0) {
  return {.target = target,
          .kind = CopyKind::kStageValue,
          .source = source,
          .count = width,
          .value = which};
}

}  // namespace rows

// The bytes a row reads from its source record (0 for constants).
constexpr std::size_t SourceWidth(const CopyRow& row) {
  switch (row.kind) {
    case CopyKind::kText:
    case CopyKind::kUpperText:
    case CopyKind::kProperText:
      return 1;  // the length byte; the text is read by it
    case CopyKind::kByte:
    case CopyKind::kByteAsWord:
    case CopyKind::kRepeatedByte:
    case CopyKind::kInvertedFlag:
      return 1;
    case CopyKind::kWord:
    case CopyKind::kWordAsLong:
    case CopyKind::kWordSum:
      return 2;
    case CopyKind::kLong:
    case CopyKind::kLongDifference:
      return 4;
    case CopyKind::kBytes:
      return row.count;
    case CopyKind::kLowBytes:
      return 2u * row.count;
    default:
      return 0;
  }
}

// The bytes a row sets in its target record.
constexpr std::size_t TargetWidth(const CopyRow& row) {
  switch (row.kind) {
    case CopyKind::kText:
    case CopyKind::kUpperText:
    case CopyKind::kProperText:
    case CopyKind::kConstantText:
      return row.count + 1u;
    case CopyKind::kByte:
    case CopyKind::kConstant:
    case CopyKind::kInvertedFlag:
    case CopyKind::kChoice:
    case CopyKind::kFlagOfTarget:
      return 1;
    default:
      return row.count;
  }
}

// True when every row lies inside both records: checked when the tables are
// compiled.
template <std::size_t N>
constexpr bool RowsFit(const CopyRow (&rows)[N], std::size_t source_size, std::size_t target_size) {
  for (const CopyRow& row : rows) {
    if (row.target + TargetWidth(row) > target_size) return false;
    if (row.source + SourceWidth(row) > source_size) return false;
    if (row.kind == CopyKind::kWordSum || row.kind == CopyKind::kLongDifference) {
      if (row.second + SourceWidth(row) > source_size) return false;
    }
    if (row.kind == CopyKind::kFlagOfTarget && row.second >= target_size) return false;
    if (row.kind == CopyKind::kChoice) {
      for (std::size_t i = 0; i < row.count; ++i) {
        if (row.tests[i].offset >= source_size) return false;
      }
    }
  }
  return true;
}

// Applies the rows in order; a StageValue row calls stage_value(row, target).
template <std::size_t S, std::size_t T, typename StageValueFn>
void ApplyCopyRows(std::span<const CopyRow> rows, const Record<S>& source, Record<T>& target,
                   StageValueFn&& stage_value) {
  for (const CopyRow& row : rows) {
    switch (row.kind) {
      case CopyKind::kText:
        target.SetTextAt(row.target, row.count, source.TextAt(row.source));
        break;
      case CopyKind::kUpperText:
        target.SetTextAt(row.target, row.count, UpperCase(source.TextAt(row.source)));
        break;
      case CopyKind::kProperText:
        target.SetTextAt(row.target, row.count, ProperCase(source.TextAt(row.source)));
        break;
      case CopyKind::kConstantText:
        target.SetTextAt(row.target, row.count, row.text);
        break;
      case CopyKind::kByte:
        target.SetU8At(row.target, source.U8At(row.source));
        break;
      case CopyKind::kWord:
        target.SetU16At(row.target, source.U16At(row.source));
        break;
      case CopyKind::kLong:
        target.SetU32At(row.target, source.U32At(row.source));
        break;
      case CopyKind::kByteAsWord:
        target.SetU16At(row.target, source.U8At(row.source));
        break;
      case CopyKind::kWordAsLong:
        target.SetU32At(row.target, source.U16At(row.source));
        break;
      case CopyKind::kBytes:
        target.CopyBytesAt(row.target, source.BytesAt(row.source, row.count), row.count);
        break;
      case CopyKind::kRepeatedByte:
        for (std::size_t i = 0; i < row.count; ++i) {
          target.SetU8At(row.target + i, source.U8At(row.source));
        }
        break;
      case CopyKind::kLowBytes:
        for (std::size_t i = 0; i < row.count; ++i) {
          target.SetU8At(row.target + i,
                         static_cast<std::uint8_t>(source.U16At(row.source + 2 * i)));
        }
        break;
      case CopyKind::kWordSum:
        target.SetU16At(row.target, static_cast<std::uint16_t>(source.U16At(row.source) +
                                                               source.U16At(row.second)));
        break;
      case CopyKind::kLongDifference:
        target.SetU32At(row.target, source.U32At(row.source) - source.U32At(row.second));
        break;
      case CopyKind::kConstant:
        target.SetU8At(row.target, static_cast<std::uint8_t>(row.value));
        break;
      case CopyKind::kConstantWord:
        target.SetU16At(row.target, static_cast<std::uint16_t>(row.value));
        break;
      case CopyKind::kZero:
        for (std::size_t i = 0; i < row.count; ++i) target.SetU8At(row.target + i, 0);
        break;
      case CopyKind::kInvertedFlag:
        target.SetU8At(row.target, source.U8At(row.source) == 0 ? 1 : 0);
        break;
      case CopyKind::kChoice: {
        std::uint8_t value = 0;
        for (std::size_t i = 0; i < row.count; ++i) {
          if ((source.U8At(row.tests[i].offset) & row.tests[i].mask) != 0) {
            value = static_cast<std::uint8_t>(row.count - i);
            break;
          }
        }
        target.SetU8At(row.target, value);
        break;
      }
      case CopyKind::kFlagOfTarget:
        target.SetU8At(row.target, target.U8At(row.second) != 0 ? 1 : 0);
        break;
      case CopyKind::kStageValue:
        stage_value(row, target);
        break;
    }
  }
}

// For tables without StageValue rows.
template <std::size_t S, std::size_t T>
void ApplyCopyRows(std::span<const CopyRow> rows, const Record<S>& source, Record<T>& target) {
  ApplyCopyRows(rows, source, target, [](const CopyRow&, Record<T>&) {});
}

// A source bit that sets a target bit: the bit tables of the user and network
// records.
struct BitRow {
  std::uint16_t source;
  std::uint8_t source_bit;
  std::uint16_t target;
  std::uint8_t target_bit;
};

template <std::size_t S, std::size_t T>
void ApplyBitRows(std::span<const BitRow> rows, const Record<S>& source, Record<T>& target) {
  for (const BitRow& row : rows) {
    if (source.BitAt(row.source, row.source_bit)) target.SetBitAt(row.target, row.target_bit, true);
  }
}

}  // namespace korva
