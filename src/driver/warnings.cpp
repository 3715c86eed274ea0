#include "driver/warnings.h"

#include <string_view>

namespace korva {

namespace {

std::string Counted(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " warning" : " warnings");
}

// A warning as lines within 80 columns: "  " before its first line, four
// blanks before each further one.
std::string Listed(std::string_view warning) { return LinesOf(warning, 2, 4); }

}  // namespace

std::string LinesOf(std::string_view text, std::size_t first_indent, std::size_t indent) {
  constexpr std::size_t kWidth = 79;
  std::string out, line(first_indent, ' ');
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    const bool first_of_line = line.find_first_not_of(' ') == std::string::npos;
    if (!first_of_line && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
    }
    if (line.find_first_not_of(' ') != std::string::npos) line += ' ';
    line += word;
    at = end + 1;
  }
  return out + line + "\n";
}

std::string WithWarnings(const RunReport& report, const std::string& summary, bool dry_run) {
  if (report.warnings.empty()) return summary;
  std::string text = "Warnings: what was not converted as it stood\n";
  for (const std::string& warning : report.warnings) text += Listed(warning);
  return text + summary + (dry_run ? "The dry run" : "The run") + " finished with " +
         Counted(report.warnings.size()) + " (listed above and in the report).\n";
}

void WriteWarnings(std::ostream& out, const RunReport& report) {
  if (report.warnings.empty()) return;
  out << "\n" << Counted(report.warnings.size()) << ": what was not converted as it stood\n";
  for (const std::string& warning : report.warnings) out << "  " << warning << "\n";
}

}  // namespace korva
