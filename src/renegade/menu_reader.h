// A Renegade menu file read as text, one item per line, the way Renegade
// writes it: lines end with CR LF, and a character 26 (the DOS end-of-file
// mark) ends the file just as its physical end does.
//
// Every read takes one whole line: a text is kept up to its width and the
// rest of its line is skipped; a number line gives its number and the rest of
// its line is skipped. Past the end every line reads as an empty one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva {

// The lines of a Renegade menu file: the header's, then each command's.
namespace rg::menu {
// Three titles, two help files, the prompt, the access text, the password,
// the fall-back menu, two numbers, three colour numbers and the flag letters.
inline constexpr std::size_t kHeaderLines = 15;
// The long and short descriptions, the keys, the access text, the command
// code, its options and the letter flag.
inline constexpr std::size_t kCommandLines = 7;
}  // namespace rg::menu

class MenuReader {
 public:
  // `content` is the whole file; `name` names it in an error report.
  MenuReader(std::string content, std::string name);

  // True when nothing is left to read.
  bool AtEnd() const { return position_ >= content_.size(); }
  // The next line, its first `width` characters.
  std::string ReadText(std::size_t width);
  // The number on the next line. Blanks before it are skipped and whatever
  // follows it is skipped with the rest of the line. An empty line (or one of
  // blanks only, or a line past the end) reads as 0; a line that holds no
  // number stops the run with the run-time error report.
  std::int32_t ReadNumber();
  // Lines read so far.
  int line() const { return line_; }

 private:
  std::string_view NextLine();

  std::string content_;
  std::string name_;
  std::size_t position_ = 0;
  int line_ = 0;
};

}  // namespace korva
