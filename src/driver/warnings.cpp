#include "driver/warnings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

namespace korva {

namespace {

std::string Counted(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " warning" : " warnings");
}

// A text as lines within 80 columns: `first` before its first line, `more`
// blanks before each further one, broken at blanks (a word longer than a
// line, such as a long path, keeps a line of its own).
std::string Listed(std::string_view warning, const std::string& first = "  ",
                   std::size_t more = 4) {
  constexpr std::size_t kWidth = 79;
  std::string out, line = first;
  bool words = false;
  std::size_t at = 0;
  while (at < warning.size()) {
    std::size_t end = warning.find(' ', at);
    if (end == std::string_view::npos) end = warning.size();
    std::string_view word = warning.substr(at, end - at);
    if (words && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = std::string(more, ' ');
      words = false;
    }
    if (words) line += ' ';
    line += word;
    words = true;
    at = end + 1;
  }
  return out + line + "\n";
}

}  // namespace

std::string LinesOf(std::string_view text, std::size_t first_indent, std::size_t indent) {
  return Listed(text, std::string(first_indent, ' '), indent);
}

std::string EndingLine(const std::string& text) {
  return Listed(text, "", 4);
}

std::string WarningKind(const std::string& warning) {
  // What follows the name of the file, area or menu it is about, when it
  // begins with one ("MAIN.MNU: ...").
  std::string_view text = warning;
  if (std::size_t colon = text.find(": ");
      colon != std::string_view::npos &&
      text.substr(0, colon).find(' ') == std::string_view::npos) {
    text.remove_prefix(colon + 2);
  }
  // Numbers, quoted texts, what stands in brackets and DOS paths name the
  // one case.
  std::string kind;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      const std::size_t end = std::min(text.find(' ', i), text.size());
      if (text.substr(i, end - i).find('\\') != std::string_view::npos &&
          (kind.empty() || kind.back() == ' ')) {
        kind += "PATH";
        i = end - 1;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        if (kind.empty() || kind.back() != 'N') kind += 'N';
      } else if (c != ' ' || (!kind.empty() && kind.back() != ' ')) {
        kind += c;
      }
    }
  }
  while (!kind.empty() && kind.back() == ' ') kind.pop_back();
  return kind;
}

namespace {

// The ending with `extra` at the end of its `after`, and the spare warning
// left out of the list when `spare_left` is set.
std::string ComposedEnding(const RunReport& report, const RunEnding& ending,
                           const std::string& extra, bool spare_left) {
  const std::vector<std::string>& warnings = report.warnings;
  if (warnings.empty()) return ending.before + ending.after + extra;
  std::string text = ending.before;
  const bool grouped = warnings.size() > kLongestListShown && !ending.report_place.empty();
  std::size_t left = 0;
  if (!grouped) {
    text += "Warnings: what was not converted as it stood\n";
    for (const std::string& warning : warnings) {
      if (spare_left && left == 0 && warning == ending.spare_warning) {
        ++left;
        continue;
      }
      text += Listed(warning);
    }
  } else {
    // Each kind once, in the order it first arose, with its count; a kind
    // of one warning is shown as that warning.
    struct Kind {
      std::string kind;
      const std::string* first;
      std::size_t count;
    };
    std::vector<Kind> kinds;
    for (const std::string& warning : warnings) {
      const std::string kind = WarningKind(warning);
      std::size_t k = 0;
      while (k < kinds.size() && kinds[k].kind != kind) ++k;
      if (k == kinds.size()) kinds.push_back({kind, &warning, 0});
      ++kinds[k].count;
    }
    text += "Warnings by kind: what was not converted as it stood\n";
    for (const Kind& kind : kinds) {
      char head[16];
      std::snprintf(head, sizeof head, "  %5zu  ", kind.count);
      text += Listed(kind.count == 1 ? *kind.first : kind.kind, head, 9);
    }
  }
  text += ending.after;
  text += extra;
  std::string count = std::string(ending.dry_run ? "The dry run" : "The run") + " finished with " +
                      Counted(warnings.size());
  if (grouped) {
    count += " (grouped above; each is listed in " + ending.report_place + ").";
  } else if (left > 0) {
    count += " (" + std::to_string(warnings.size() - left) + " listed above" +
             (ending.report_place.empty() ? "; --report lists all)." : ", all in the report).");
  } else if (ending.report_place.empty()) {
    count += " (listed above).";
  } else {
    count += " (listed above and in the report).";
  }
  return text + EndingLine(count);
}

std::size_t RowsOf(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::string EndingText(const RunReport& report, const RunEnding& ending) {
  // The fullest ending that fits the last screen: with each of the lines
  // for which there may be room, then with none; then, when that makes it
  // fit, with the spare warning left to the report (or to --report).
  std::string text;
  for (const std::string& extra : ending.if_room) {
    text = ComposedEnding(report, ending, extra, false);
    if (RowsOf(text) <= kEndingRows) return text;
  }
  text = ComposedEnding(report, ending, "", false);
  if (RowsOf(text) <= kEndingRows || ending.spare_warning.empty()) return text;
  std::string without = ComposedEnding(report, ending, "", true);
  return RowsOf(without) <= kEndingRows ? without : text;
}

void WriteWarnings(std::ostream& out, const RunReport& report) {
  if (report.warnings.empty()) return;
  out << "\n" << Counted(report.warnings.size()) << ": what was not converted as it stood\n";
  for (const std::string& warning : report.warnings) out << "  " << warning << "\n";
}

}  // namespace korva
