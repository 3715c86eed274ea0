// Display-code translation: Renegade's MCI codes (a percent sign and two
// characters, with an optional "#nn" number suffix) become Telegard's (a tilde
// and two characters), and Renegade's caret colour codes (^0 to ^9, picking a
// colour of the sysop's scheme) become Telegard's backquote codes (a backquote
// and two hexadecimal digits).
//
// The text functions are pure: a new text out, the input unchanged, the
// result holding at most 255 characters (what would go beyond is dropped, the
// scan still running to the end of the input). The one-code steps work on a
// buffer with an explicit end and have no length limit, so korvamci drives
// them over a whole display file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "displaycode/scheme.h"

namespace korva {

// The Telegard code of the row of MciCodeTable (displaycode/mci_table.h)
// whose Renegade code is `code`, or `code` itself when no row matches.
std::string_view LookupMciCode(std::string_view code);

// The one-code MCI step. `text[at]` is a "%" with at least two characters
// after it inside `text` (the buffer's end is `text.size()`). Appends the
// Telegard form ("~EL" and a two-digit number first when a valid "#nn"
// suffix is present, then "~" and the code) to `out` with no length limit and
// returns the characters consumed: 3, or 6 when the "#" form was present.
std::size_t TranslateMciCode(std::string_view text, std::size_t at, std::string& out);

// Every MCI code of the text translated; at most 255 characters.
std::string TranslateMciCodes(std::string_view text);

// A backquote (character 96) and the two upper-case hexadecimal digits of
// colour entry `digit` ("0" to "9") of the scheme: "`0E" for an entry of 14.
std::string SchemeColourCode(char digit, const ColourScheme& scheme);

// Every caret colour code (a caret followed by a digit) of the text replaced
// by its SchemeColourCode; at most 255 characters.
std::string TranslateColourCodes(std::string_view text, const ColourScheme& scheme);

// TranslateColourCodes applied to the result of TranslateMciCodes.
std::string TranslateDisplayCodes(std::string_view text, const ColourScheme& scheme);

// MCI and colour codes translated in one left-to-right pass over a whole
// buffer, with no length limit (korvamci's treatment of a display file): at a
// "%" with two characters after it the MCI step, else at a caret code the
// colour step, else the byte copied.
std::string TranslateDisplayBuffer(std::string_view buffer, const ColourScheme& scheme);

}  // namespace korva
