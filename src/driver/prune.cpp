/*
 * Prunes an installation's safety folders from the newest down. With the run lock held, it sorts
 * the folders by age, passes over the newest ones, and splits the rest by commit state into those
 * held back and those to remove. Both lists are printed before the question is asked, and nothing
 * is deleted until the answer is yes or the caller has already given it.
 */
#include "driver/prune.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>
#include <vector>

#include "driver/check.h"
#include "driver/staging.h"
#include "platform/host/commit.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/runlock.h"

namespace korva {

namespace {

// A folder's name, KORVA-date-time or KORVA-date-time-N, as what orders
// them by age: the date and time, then N (1 without one).
std::tuple<std::string, long> AgeOf(const std::string& host_path) {
  // The search from index 6 starts behind "KORVA-", so it finds the dash between date and time,
  // and the outer search finds the one before N. KORVA-date-time-12 gives {"KORVA-date-time", 12}.
  std::string name = host_path.substr(host_path.find_last_of('/') + 1);
  const std::size_t stamp_end = name.find('-', name.find('-', 6) + 1);
  if (stamp_end == std::string::npos) return {name, 1};
  const std::string number = name.substr(stamp_end + 1);
  // At most nine digits keeps the number within a 32-bit long, so std::stol below cannot throw.
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return {name, 1};
  }
  return {name.substr(0, stamp_end), std::stol(number)};
}

std::string NameOf(const std::string& host_path) {
  return host_path.substr(host_path.find_last_of('/') + 1);
}

// The answer to the question: yes, no, or none (the input ended).
enum class Answer { kYes, kNo, kNone };

// An empty line counts as no, the default shown in the prompt. Case and the line ending are
// ignored, so "YES\r\n" is a yes, while "yes " with a trailing space is a no.
Answer Answered(std::FILE* in) {
  char line[64];
  if (std::fgets(line, sizeof line, in) == nullptr) return Answer::kNone;
  std::string answer;
  for (const char* c = line; *c != '\0' && *c != '\n' && *c != '\r'; ++c) {
    answer += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return answer == "y" || answer == "yes" ? Answer::kYes : Answer::kNo;
}

}  // namespace

int PruneSafetyFolders(Run& run, int keep, bool yes, std::FILE* in, std::FILE* out) {
  // Held in this variable until the function returns, so that the states judged below still hold
  // when the folders are removed.
  std::optional<RunLock> lock = RunLock::Take(run.host, run.telegard_path);
  if (!lock) {
    std::fprintf(out,
                 "Another korva run is converting into this Telegard installation now: "
                 "nothing was removed.\n");
    return kLockViolation;
  }
  auto main = ResolveDosPath(run.host, run.telegard_path);
  if (!main) RaiseRuntimeError(kInvalidDrive, "the Telegard drive is not mapped");
  std::vector<SafetyFolder> folders = InstallationSafetyFolders(run.host, *main);
  // Newest first. N is compared as a number: as text, "10" would sort as older than "2".
  std::sort(folders.begin(), folders.end(), [](const SafetyFolder& a, const SafetyFolder& b) {
    return AgeOf(a.host_path) > AgeOf(b.host_path);
  });
  Volume& volume = run.host.volume();
  std::vector<SafetyFolder> removed;
  long long bytes = 0;
  std::string held;
  // With keep 3 and five folders, only indexes 3 and 4 are judged. A folder among the newest
  // counts towards keep whatever its state.
  for (std::size_t i = static_cast<std::size_t>(keep); i < folders.size(); ++i) {
    const SafetyFolder& folder = folders[i];
    const std::string name = NameOf(folder.host_path);
    const CommitState state = folder.state.state;
    // Tested before the states, so an untrusted folder is held back whichever state was read from
    // it.
    if (!folder.state.untrusted.empty()) {
      held += "  " + name + "\n    korva cannot trust it (" + folder.state.untrusted +
              "): remove it by hand if no run of yours made it\n";
      continue;
    }
    if (state == CommitState::kJournalWhole || state == CommitState::kPartDone) {
      held += "  " + name + "\n    its commit was stopped part way: the next run finishes it\n";
      continue;
    }
    if (state == CommitState::kNeverBegun) {
      held +=
          "  " + name + "\n    its run stopped before its commit began: the next run removes it\n";
      continue;
    }
    removed.push_back(folder);
    bytes += folder.bytes;
  }
  std::fprintf(out, "%zu safety folder(s) in %s; the newest %d kept.\n", folders.size(),
               run.telegard_path.c_str(), keep);
  if (!held.empty()) std::fprintf(out, "Kept:\n%s", held.c_str());
  if (removed.empty()) {
    std::fprintf(out, "Nothing to remove.\n");
    return 0;
  }
  std::fprintf(out, "To remove:\n");
  for (const SafetyFolder& folder : removed) {
    std::fprintf(out, "  %-27s %s\n", NameOf(folder.host_path).c_str(),
                 BytesText(folder.bytes).c_str());
  }
  if (!yes) {
    std::fprintf(out,
                 "The old Telegard files they keep cannot be put back once they are removed.\n"
                 "Remove these %zu folder(s), %s? [No]: ",
                 removed.size(), BytesText(bytes).c_str());
    // The prompt ends without a newline, so it could otherwise stay in the buffer while the input
    // is awaited.
    std::fflush(out);
    const Answer answer = Answered(in);
    if (answer != Answer::kYes) {
      std::fprintf(
          out, "%sNothing was removed.\n",
          answer == Answer::kNone ? "\nNo answer came (the input ended, give --yes): " : "");
      return answer == Answer::kNone ? 1 : 0;
    }
  }
  for (const SafetyFolder& folder : removed) {
    // The first failure stops the loop: folders already removed stay removed, and the later ones
    // are left untouched.
    if (int result = volume.RemoveTree(folder.host_path); result != 0) {
      RaiseRuntimeError(DosErrorFromErrno(-result),
                        "removing the safety folder " + folder.host_path);
    }
  }
  std::fprintf(out, "Removed %zu safety folder(s), %s.\n", removed.size(),
               BytesText(bytes).c_str());
  return 0;
}

}  // namespace korva
