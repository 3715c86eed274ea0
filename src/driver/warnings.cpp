#include "driver/warnings.h"

#include <string_view>

namespace korva {

namespace {

std::string Counted(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " warning" : " warnings");
}

// A warning as lines within 80 columns: "  " before its first line, four
// blanks before each further one, broken at blanks (a word longer than a
// line, such as a long path, keeps a line of its own).
std::string Listed(std::string_view warning) {
  constexpr std::size_t kWidth = 79;
  std::string out, line = "  ";
  std::size_t at = 0;
  while (at < warning.size()) {
    std::size_t end = warning.find(' ', at);
    if (end == std::string_view::npos) end = warning.size();
    std::string_view word = warning.substr(at, end - at);
    const bool first_of_line = line.find_first_not_of(' ') == std::string::npos;
    if (!first_of_line && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = "    ";
    }
    if (line.find_first_not_of(' ') != std::string::npos) line += ' ';
    line += word;
    at = end + 1;
  }
  return out + line + "\n";
}

}  // namespace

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
