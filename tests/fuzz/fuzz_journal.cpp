// Crafted commit folders: a JOURNAL and a DONE of arbitrary text in a
// folder of the Telegard main directory, read by the next run's recovery
// (which finishes or undoes a stopped commit) and by --restore. Whatever
// they hold, nothing escapes as an exception, and no file outside the
// installation's directories is changed, removed or made.
//
// Input: a byte of how the folder is laid out (bit 0: the folder writable
// by others, bit 1: JOURNAL a link to a file outside, bit 2: no DONE,
// bit 3: a staged file beside USERS.DAT), then the JOURNAL's text, a zero
// byte, and the DONE's text. In both texts "@T" stands for the Telegard
// main directory's host path, "@D" for its data directory's and "@O" for a
// directory outside the installation, so that the texts can name real
// files.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "driver/staging.h"
#include "fuzz_support.h"
#include "platform/host/commit.h"
#include "platform/host/commit_trust.h"
#include "platform/host/error.h"

namespace {

namespace fs = std::filesystem;
using korva::fuzz::Check;

korva::fuzz::ScratchBoard& Board() {
  static korva::fuzz::ScratchBoard board;
  return board;
}

std::string Substituted(std::string text, const std::string& main, const std::string& data,
                        const std::string& outside) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@' && i + 1 < text.size()) {
      const char c = text[i + 1];
      if (c == 'T' || c == 'D' || c == 'O') {
        out += c == 'T' ? main : c == 'D' ? data : outside;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The files outside the installation, and what each holds.
std::string OutsideTree(const std::string& outside) {
  std::string tree;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(outside, ignored)) {
    tree += entry.path().string() + "=" +
            (entry.is_regular_file() ? korva::fuzz::ReadHostFile(entry.path().string()) : "?") +
            "\n";
  }
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korva::fuzz::ScratchBoard& board = Board();
  korva::fuzz::Input input(data, size);
  const std::uint8_t layout = input.Byte();
  const std::string rest = input.Rest();
  const std::size_t zero = rest.find('\0');
  const std::string main = board.Host("TG");
  const std::string tg_data = board.Host("TG/DATA");
  const std::string outside = board.Host("OUTSIDE");
  const std::string journal_text = Substituted(rest.substr(0, zero), main, tg_data, outside);
  const std::string done_text =
      zero == std::string::npos ? "" : Substituted(rest.substr(zero + 1), main, tg_data, outside);

  // The parsers alone, on the raw texts.
  (void)korva::ParseJournal(journal_text, main, (layout & 0x10) != 0);
  (void)korva::ParseDone(done_text);

  // A fresh installation, a folder holding the texts, and files outside.
  korva::fuzz::EmptyDirectory(main);
  fs::remove_all(outside);
  fs::create_directories(tg_data);
  fs::create_directories(outside);
  korva::fuzz::WriteHostFile(main + "/CONFIG.TG", "config");
  korva::fuzz::WriteHostFile(tg_data + "/USERS.DAT", "users");
  korva::fuzz::WriteHostFile(outside + "/SENTINEL", "keep");
  korva::fuzz::WriteHostFile(outside + "/JOURNAL", journal_text);
  if (layout & 0x08) korva::fuzz::WriteHostFile(tg_data + "/.korva-new-1-2-USERS.DAT", "new");
  const std::string folder = main + "/KORVA-20200101-000000";
  fs::create_directory(folder);
  if (layout & 0x02) {
    fs::create_symlink(outside + "/JOURNAL", folder + "/JOURNAL");
  } else {
    korva::fuzz::WriteHostFile(folder + "/JOURNAL", journal_text);
  }
  if (!(layout & 0x04)) korva::fuzz::WriteHostFile(folder + "/DONE", done_text);
  if (layout & 0x01) ::chmod(folder.c_str(), 0777);
  const std::string before = OutsideTree(outside);

  korva::Run& run = board.run;
  korva::RunPlan plan;
  plan.files = {{"C:\\TG\\CONFIG.TG", "Telegard configuration", false, true, true},
                {"C:\\TG\\DATA\\USERS.DAT", "Telegard user list", false, false, true}};
  const korva::CommitDirectories directories{{main, tg_data}, {}};
  const korva::CommitFolderState state = korva::StateOf(run.host.volume(), folder, directories);
  if (state.untrusted.empty() && state.journal) {
    for (const korva::CommitEntry& entry : state.journal->entries) {
      Check(entry.target.starts_with(main + "/"), "a trusted entry lies in the installation");
    }
  }
  Check(!(layout & 0x01) || !state.untrusted.empty() ||
            state.state == korva::CommitState::kNeverBegun,
        "a folder others may write is not trusted");
  try {
    (void)korva::FinishStoppedCommits(run, plan);
    std::string said;
    (void)korva::RestoreSafetyFolder(run.host, folder, said);
  } catch (const korva::RuntimeError&) {
    // A failed file operation of a trusted commit is reported as any is.
  }
  Check(OutsideTree(outside) == before, "nothing outside the installation changed");
  return 0;
}
