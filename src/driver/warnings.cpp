#include "driver/warnings.h"

namespace korva {

namespace {

std::string Counted(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " warning" : " warnings");
}

}  // namespace

std::string WarningsSummary(const RunReport& report, bool dry_run) {
  if (report.warnings.empty()) return "";
  std::string text = "Warnings: what was not converted as it stood\n";
  for (const std::string& warning : report.warnings) text += "  " + warning + "\n";
  text += std::string(dry_run ? "The dry run" : "The run") + " finished with " +
          Counted(report.warnings.size()) + " (listed above and in the report).\n";
  return text;
}

void WriteWarnings(std::ostream& out, const RunReport& report) {
  if (report.warnings.empty()) return;
  out << "\n" << Counted(report.warnings.size()) << ": what was not converted as it stood\n";
  for (const std::string& warning : report.warnings) out << "  " << warning << "\n";
}

}  // namespace korva
