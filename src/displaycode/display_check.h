// What a conversion does to one display file, said before or as it is done:
// how many MCI and colour codes it translates, and the places where the
// translation most likely changes what the sysop meant (literal text taken
// for a code, a code that no table row knows, a colour code that breaks an
// ANSI escape sequence, a file too long for DOS Telegard's buffers, a file
// that is no text at all). The check reads the content as the translation
// does, code by code from the left, so a place it names is one the
// translation really changes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

// DOS Telegard and Renegade read a display file into 32,767-byte buffers.
constexpr std::size_t kDisplayBufferSize = 32767;

struct DisplayWarning {
  enum Reason {
    kUnknownCode,       // a "%" code that matches no row of the code table
    kLiteralPercent,    // a "%" before a blank, a digit or a line end: "50% off"
    kCaretInEscape,     // a caret code inside an ANSI escape sequence
    kTooLong,           // the file, or what it becomes, passes 32,767 bytes
    kUnfinishedEscape,  // an ESC that starts no complete sequence
    kNulByte,           // a NUL byte: binary content, not a display file
    kLooksDifferent,    // the converted screen draws other cells than the original
                        // (outside MCI codes): `line` and `column` are its first
                        // differing row and column on the screen
  };
  Reason reason = kUnknownCode;
  std::size_t line = 1;    // from 1, lines ended by a line feed
  std::size_t column = 1;  // from 1, in bytes
  std::string code;        // kUnknownCode, kLiteralPercent: the three bytes taken

  // "line 3, column 7: ..." in words, for the screen.
  std::string Text() const;
};

struct DisplayFileCheck {
  std::size_t mci_codes = 0;     // "%" codes translated (each "#nn" form once)
  std::size_t colour_codes = 0;  // caret codes translated
  std::size_t converted_size = 0;
  std::vector<DisplayWarning> warnings;  // in the order of the file
};

// The check of `content` as korvamci translates it.
DisplayFileCheck CheckDisplayFile(std::string_view content);

}  // namespace korva
