// Copy tables: the field-by-field mappings of the conversion stages written
// as data. Each row names a target field, a source field and the kind of
// copy, with the fields of the two layouts (renegade/, telegard/), so a table
// reads like the record layouts it comes from:
//
//     Text(tg::user::kStreet, rg::user::kStreet)   the text, cut to the target's capacity
//     Byte(tg::config::kMaxMassMail, rg::config::kMaxMassMail)
//     LowBytes(tg::config::kTimeAllowed, rg::config::kTimeAllowed)
//
// The widths come from the fields; a row whose two fields do not match in
// width (a word into a byte) does not compile. Rows are applied in table
// order. A few rows need what only their stage knows (today's date, the
// record number); they are StageValue rows, and the stage fills them in
// through the callback it hands to ApplyCopyRows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/host/text.h"
#include "records/layout.h"
#include "records/record.h"

namespace korva {

enum class CopyKind : std::uint8_t {
  kText,            // string copy: the first `count` characters (the target's capacity)
  kCutText,         // string copy: at most the source field's `second` characters, then `count`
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
  std::uint16_t second = 0;  // the second source of a sum or difference; a source capacity
  std::uint32_t value = 0;   // constant, or the stage's value number
  std::string_view text{};
  std::array<BitTest, 3> tests{};
};

// The row makers: each reads like a row of a record layout. They live in
// their own namespace so that their short names stay inside the tables.
namespace rows {

// Stops the compilation of a table whose row joins fields of different widths.
constexpr void SameWidth(const Field& target, const Field& source) {
  if (target.size != source.size) throw "the two fields of a copy row differ in width";
}

// A text row: the source read by its length byte, stored at the target's capacity.
constexpr CopyRow TextRow(CopyKind kind, Field target, Field source) {
  return {
      .target = target.offset, .kind = kind, .source = source.offset, .count = target.capacity()};
}
// A number row: both fields `width` wide.
constexpr CopyRow NumberRow(CopyKind kind, Field target, Field source, Field width) {
  SameWidth(target, width);
  SameWidth(target, source);
  return {.target = target.offset, .kind = kind, .source = source.offset, .count = target.size};
}
// A widening row: the source `from` wide into a target `to` wide.
constexpr CopyRow WideningRow(CopyKind kind, Field target, Field source, Field from, Field to) {
  SameWidth(source, from);
  SameWidth(target, to);
  return {.target = target.offset, .kind = kind, .source = source.offset, .count = target.size};
}

// The source text into the target's capacity.
constexpr CopyRow Text(Field target, Field source) {
  return TextRow(CopyKind::kText, target, source);
}
// The source text cut to its own field's capacity first, then to the target's.
constexpr CopyRow CutText(Field target, Field source) {
  CopyRow row = TextRow(CopyKind::kCutText, target, source);
  row.second = source.capacity();
  return row;
}
constexpr CopyRow UpperText(Field target, Field source) {
  return TextRow(CopyKind::kUpperText, target, source);
}
constexpr CopyRow ProperText(Field target, Field source) {
  return TextRow(CopyKind::kProperText, target, source);
}
constexpr CopyRow ConstantText(Field target, std::string_view text) {
  return {.target = target.offset,
          .kind = CopyKind::kConstantText,
          .count = target.capacity(),
          .text = text};
}
constexpr CopyRow Byte(Field target, Field source) {
  return NumberRow(CopyKind::kByte, target, source, ByteField(0));
}
constexpr CopyRow Word(Field target, Field source) {
  return NumberRow(CopyKind::kWord, target, source, WordField(0));
}
constexpr CopyRow Long(Field target, Field source) {
  return NumberRow(CopyKind::kLong, target, source, LongField(0));
}
constexpr CopyRow ByteAsWord(Field target, Field source) {
  return WideningRow(CopyKind::kByteAsWord, target, source, ByteField(0), WordField(0));
}
constexpr CopyRow WordAsLong(Field target, Field source) {
  return WideningRow(CopyKind::kWordAsLong, target, source, WordField(0), LongField(0));
}
// The source's bytes copied unchanged.
constexpr CopyRow Bytes(Field target, Field source) {
  return NumberRow(CopyKind::kBytes, target, source, target);
}
// The one source byte into each byte of the target.
constexpr CopyRow RepeatedByte(Field target, Field source) {
  return WideningRow(CopyKind::kRepeatedByte, target, source, ByteField(0), target);
}
// The low byte of each 16-bit entry of the source table into the target's bytes.
constexpr CopyRow LowBytes(Field target, Field source) {
  const Field entries = BytesField(0, static_cast<std::uint16_t>(2 * target.size));
  return WideningRow(CopyKind::kLowBytes, target, source, entries, target);
}
// A row of two sources: `first` and `second` combined into the target, all `width` wide.
constexpr CopyRow TwoSourceRow(CopyKind kind, Field target, Field first, Field second,
                               Field width) {
  CopyRow row = NumberRow(kind, target, first, width);
  SameWidth(second, target);
  row.second = second.offset;
  return row;
}
constexpr CopyRow WordSum(Field target, Field source, Field second) {
  return TwoSourceRow(CopyKind::kWordSum, target, source, second, WordField(0));
}
constexpr CopyRow LongDifference(Field target, Field minuend, Field subtrahend) {
  return TwoSourceRow(CopyKind::kLongDifference, target, minuend, subtrahend, LongField(0));
}
constexpr CopyRow Constant(Field target, std::uint8_t value) {
  SameWidth(target, ByteField(0));
  return {.target = target.offset, .kind = CopyKind::kConstant, .value = value};
}
constexpr CopyRow ConstantWord(Field target, std::uint16_t value) {
  SameWidth(target, WordField(0));
  return {.target = target.offset, .kind = CopyKind::kConstantWord, .count = 2, .value = value};
}
constexpr CopyRow Zero(Field target) {
  return {.target = target.offset, .kind = CopyKind::kZero, .count = target.size};
}
constexpr CopyRow InvertedFlag(Field target, Field source) {
  SameWidth(target, ByteField(0));
  SameWidth(source, target);
  return {.target = target.offset, .kind = CopyKind::kInvertedFlag, .source = source.offset};
}
// The first test that holds gives the highest value: Choice(t, {a, b}) is 2
// when a holds, otherwise 1 when b holds, otherwise 0.
constexpr CopyRow Choice(Field target, BitTest highest, BitTest next) {
  SameWidth(target, ByteField(0));
  return {.target = target.offset, .kind = CopyKind::kChoice, .count = 2, .tests = {highest, next}};
}
constexpr CopyRow Choice(Field target, BitTest highest, BitTest next, BitTest last) {
  SameWidth(target, ByteField(0));
  return {.target = target.offset,
          .kind = CopyKind::kChoice,
          .count = 3,
          .tests = {highest, next, last}};
}
constexpr BitTest Flag(Field source) {
  SameWidth(source, ByteField(0));
  return {source.offset, 0xFF};
}
constexpr BitTest BitOf(Field source, int bit) {
  SameWidth(source, ByteField(0));
  return {source.offset, static_cast<std::uint8_t>(1u << bit)};
}
constexpr CopyRow FlagOfTarget(Field target, Field other_target) {
  SameWidth(target, ByteField(0));
  SameWidth(other_target, target);
  return {.target = target.offset, .kind = CopyKind::kFlagOfTarget, .second = other_target.offset};
}
// A value the stage computes into the whole target field; `source` is the
// source field it reads (for the fit check and the reader), if any.
constexpr CopyRow StageValue(Field target, std::uint32_t which, Field source = ByteField(0)) {
  return {.target = target.offset,
          .kind = CopyKind::kStageValue,
          .source = source.offset,
          .count = target.size,
          .value = which};
}

}  // namespace rows

// The bytes a row reads from its source record (0 for constants).
constexpr std::size_t SourceWidth(const CopyRow& row) {
  switch (row.kind) {
    case CopyKind::kText:
    case CopyKind::kCutText:
    case CopyKind::kUpperText:
    case CopyKind::kProperText:  // the length byte; the text is read by it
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
      return std::size_t{2} * row.count;
    default:
      return 0;
  }
}

// The bytes a row sets in its target record.
constexpr std::size_t TargetWidth(const CopyRow& row) {
  switch (row.kind) {
    case CopyKind::kText:
    case CopyKind::kCutText:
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
      case CopyKind::kCutText:
        target.SetTextAt(row.target, row.count, source.TextAt(row.source).substr(0, row.second));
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

namespace rows {
// Bit `source_bit` of the source byte sets bit `target_bit` of the target byte.
constexpr BitRow SetsBit(Field source, int source_bit, Field target, int target_bit) {
  SameWidth(source, ByteField(0));
  SameWidth(target, ByteField(0));
  return {source.offset, static_cast<std::uint8_t>(source_bit), target.offset,
          static_cast<std::uint8_t>(target_bit)};
}
}  // namespace rows

template <std::size_t S, std::size_t T>
void ApplyBitRows(std::span<const BitRow> rows, const Record<S>& source, Record<T>& target) {
  for (const BitRow& row : rows) {
    if (source.BitAt(row.source, row.source_bit)) target.SetBitAt(row.target, row.target_bit, true);
  }
}

}  // namespace korva
