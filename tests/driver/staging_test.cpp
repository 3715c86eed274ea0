#include "driver/staging.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "driver/conversion.h"
#include "driver/safety.h"
#include "msgbase/msgbase_support.h"
#include "platform/host/clock.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/interrupt.h"
#include "support/board.h"
#include "support/errors.h"
#include "support/fault_volume.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;
using korva::testing::TestBoard;

namespace fs = std::filesystem;

int RunScript(const std::string& host_path) {
  return std::system(("sh '" + host_path + "' >/dev/null 2>&1").c_str());
}

class SafetyCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    board.run.host.settings.fixed_now = DateTime{2026, 12, 22, 9, 30, 0};
    board.WriteFile("C:\\TG\\CONFIG.TG", "config before");
    board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "users before");
    plan.files = {{"C:\\TG\\CONFIG.TG", "Telegard configuration", false, true, true},
                  {"C:\\TG\\DATA\\USERS.DAT", "Telegard user list", false, false, true},
                  {"C:\\TG\\DATA\\NETWORK.DAT", "Telegard network settings", false, false, true}};
  }
  std::vector<std::string> Folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board.Host("C:\\TG\\"))) {
      std::string name = entry.path().filename().string();
      if (name.rfind("KORVA-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // What a run does to the three files, through the run's volume: CONFIG.TG
  // and NETWORK.DAT written anew, USERS.DAT changed in place.
  void Convert(const std::string& config) {
    File created = File::Create(board.run.host, "C:\\TG\\CONFIG.TG", 1);
    created.Write(config.data(), config.size());
    created.Close();
    File network = File::Create(board.run.host, "C:\\TG\\DATA\\NETWORK.DAT", 1);
    network.Write("network after", 13);
    network.Close();
    File users = File::Open(board.run.host, "C:\\TG\\DATA\\USERS.DAT", 1, 2);
    users.Seek(users.Size());
    users.Write(", after", 7);
    users.Close();
  }
  // A whole staged run; the DOS path of its safety folder.
  std::string ConvertAndCommit(const std::string& config = "after") {
    StagedRun staged(board.run, plan);
    Convert(config);
    return staged.Commit(true);
  }
  // A run whose commit stops after its first file (by default at the
  // second file's rename); the folder's DOS path.
  using Stop = std::function<void(korva::testing::FaultVolume&)>;
  std::string StopCommitPartWay(bool keep_old = true, const Stop& stop = {}) {
    korva::testing::FaultVolume faults;
    Volume& real = board.run.host.volume();
    board.run.host.set_volume(faults);
    if (stop) {
      stop(faults);
    } else {
      faults.rename_error = EIO;
      faults.renames_before_failing = 2;  // the journal's and the first file's
    }
    {
      StagedRun staged(board.run, plan);
      Convert("after");
      EXPECT_NE(ErrorOf([&] { staged.Commit(keep_old); }), 0);
    }
    board.run.host.set_volume(real);
    return Folders().empty() ? "" : "C:\\TG\\" + Folders().back() + "\\";
  }
  std::string Text(const std::string& dos_path) {
    auto bytes = board.ReadFile(dos_path);
    return std::string(bytes.begin(), bytes.end());
  }
  // A file as the run reads it.
  std::string ThroughRun(const std::string& dos_path) {
    File file = File::OpenRead(board.run.host, dos_path, 1);
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    file.Read(text.data(), text.size());
    return text;
  }
  // Every file of the board and what it holds, but the run's own (the
  // safety folders KORVA-..., the staged files .korva-...).
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(board.root());
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (name.rfind("KORVA-", 0) == 0 || name.rfind(".korva-", 0) == 0) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_symlink()) {
        tree[it->path().string()] = "-> " + fs::read_symlink(it->path()).string();
      } else if (it->is_regular_file()) {
        auto bytes = korva::testing::ReadHostFile(it->path().string());
        tree[it->path().string()] = std::string(bytes.begin(), bytes.end());
      }
    }
    return tree;
  }
  // The names of the run's own files (.korva-...) anywhere on the board.
  std::vector<std::string> KorvaNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(board.root())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".korva-", 0) == 0) names.push_back(entry.path().string());
    }
    return names;
  }
  // A whole staged run committed through a fault volume, set up by
  // `set_up` once the run has converted (so that the faults meet the commit
  // alone); the error it stopped with (0: none), and `undone` the files
  // its commit left undone.
  int CommitThrough(const Stop& set_up, korva::testing::FaultVolume& faults,
                    std::vector<std::string>* undone = nullptr, bool unsafe_io = false,
                    std::string* detail = nullptr) {
    Volume& real = board.run.host.volume();
    board.run.host.set_volume(faults);
    int error = 0;
    {
      StagedRun staged(board.run, plan);
      Convert("after");
      set_up(faults);
      try {
        staged.Commit(true, nullptr, unsafe_io);
      } catch (const RuntimeError& e) {
        error = e.code();
        if (detail != nullptr) *detail = e.detail();
      }
      if (undone != nullptr) *undone = staged.undone();
    }
    board.run.host.set_volume(real);
    return error;
  }
  // The files as they were before any run.
  void PutTheBoardBack() {
    board.WriteFile("C:\\TG\\CONFIG.TG", "config before");
    board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "users before");
    fs::remove(board.Host("C:\\TG\\DATA\\NETWORK.DAT"));
    ++board.run.host.settings.fixed_now->second;  // a folder of its own
  }
  TestBoard board;
  RunPlan plan;
};

// Another program that replaces, appends to or makes a file in the
// commit's window (after the check before the commit, just before korva
// puts that file in place) keeps what it wrote: korva leaves that file as
// the program left it, removes its own staged file, says so, and puts the
// rest in place. Neither RESTORE.SH nor --restore then loses it.
TEST_F(SafetyCopy, AnotherProgramsFileInTheCommitsWindowIsNeverLost) {
  const std::string users = board.Host("C:\\TG\\DATA\\USERS.DAT");
  const std::string network = board.Host("C:\\TG\\DATA\\NETWORK.DAT");
  auto write_new = [](const std::string& path, const std::string& text) {
    korva::testing::WriteHostFile(path + ".bbs", text.data(), text.size());
    fs::rename(path + ".bbs", path);
  };
  struct Case {
    const char* what;
    std::string target;
    std::function<void(const std::string&)> act;
    std::string expected;
  };
  const Case cases[] = {
      {"replaced by rename just before its swap", users,
       [&](const std::string& t) { write_new(t, "users of the BBS"); }, "users of the BBS"},
      {"appended to just before its swap", users,
       [](const std::string& t) {
         std::FILE* f = std::fopen(t.c_str(), "ab");
         std::fputs(", a new user", f);
         std::fclose(f);
       },
       "users before, a new user"},
      {"made new at its place", network,
       [&](const std::string& t) { write_new(t, "network of the BBS"); }, "network of the BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutTheBoardBack();
    korva::testing::FaultVolume faults;
    std::vector<std::string> undone;
    auto act = [&](const std::string&, const std::string& to) {
      if (to == c.target) c.act(to);
    };
    ASSERT_EQ(CommitThrough(
                  [&](auto& f) {
                    f.before_exchange = act;
                    f.before_rename_no_replace = act;
                  },
                  faults, &undone),
              0);
    EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "after");
    auto bytes = korva::testing::ReadHostFile(c.target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_TRUE(undone[0].starts_with(c.target + ": another program")) << undone[0];
    EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
    const std::string folder = board.Host("C:\\TG\\" + Folders().back());
    std::string said;
    RestoreSafetyFolder(board.run.host, folder, said);
    bytes = korva::testing::ReadHostFile(c.target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected) << said;
    ASSERT_EQ(RunScript(folder + "/RESTORE.SH"), 0);
    bytes = korva::testing::ReadHostFile(c.target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
  }
}

// A signal that comes during a commit that leaves another program's file
// undone waits for RESTORE.SH to be written without that file, and is
// then still there for the run to act on.
TEST_F(SafetyCopy, ASignalInTheCommitWaitsForItsRestoreScript) {
  const std::string users = board.Host("C:\\TG\\DATA\\USERS.DAT");
  korva::testing::FaultVolume faults;
  std::vector<std::string> undone;
  const int error = CommitThrough(
      [&](auto& f) {
        f.before_exchange = [&](const std::string&, const std::string& to) {
          if (to != users) return;
          korva::testing::WriteHostFile(users, "users of the BBS", 16);
          RequestInterrupt(SIGTERM);
        };
      },
      faults, &undone);
  const int waiting = TakeInterrupt();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(waiting, SIGTERM);
  ASSERT_EQ(undone.size(), 1u);
  const std::string folder = board.Host("C:\\TG\\" + Folders().back());
  const auto script = korva::testing::ReadHostFile(folder + "/RESTORE.SH");
  EXPECT_EQ(std::string(script.begin(), script.end()).find("USERS.DAT"), std::string::npos);
  ASSERT_EQ(RunScript(folder + "/RESTORE.SH"), 0);
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users of the BBS");
}

// With a directory on another mount (a bind mount shares the device, yet
// links and renames do not cross it) the old files are kept beside their
// place; a file planted at such a kept name once the run's staged names
// show is never taken for the kept copy: another name is chosen, and
// RESTORE.SH puts the real old file back.
TEST_F(SafetyCopy, OnAnotherMountAPlantedKeptNameIsNeverTrusted) {
  const std::string data = board.Host("C:\\TG\\DATA");
  korva::testing::FaultVolume faults;
  std::string planted;
  ASSERT_EQ(CommitThrough(
                [&](auto& f) {
                  f.mounts = {{board.root(), 1}, {data, 2}};
                  for (const auto& entry : fs::directory_iterator(data)) {
                    auto staged = ParseStagedName(entry.path().filename().string());
                    if (!staged || staged->target != "USERS.DAT") continue;
                    planted = data + "/.korva-old-" + staged->tag + "-USERS.DAT";
                    korva::testing::WriteHostFile(planted, "planted", 7);
                  }
                },
                faults),
            0);
  ASSERT_FALSE(planted.empty());
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
  auto bytes = korva::testing::ReadHostFile(planted);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "planted");
  // The name chosen instead is still of the kept form, so that the journal
  // is one the next run trusts.
  const std::string folder = board.Host("C:\\TG\\" + Folders().back());
  CommitDirectories directories;
  directories.trees = {board.root()};
  const CommitFolderState state = StateOf(board.run.host.volume(), folder, directories);
  EXPECT_EQ(state.untrusted, "");
  ASSERT_TRUE(state.journal);
  EXPECT_TRUE(std::any_of(state.journal->entries.begin(), state.journal->entries.end(),
                          [&](const CommitEntry& e) {
                            return e.kept == planted.substr(0, planted.size() - 9) + "2-USERS.DAT";
                          }));
  ASSERT_EQ(RunScript(board.Host("C:\\TG\\" + Folders().back() + "\\RESTORE.SH")), 0);
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before");
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
  bytes = korva::testing::ReadHostFile(planted);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "planted");
}

// A host error with no DOS name is told as the host's: a swap refused
// across mounts says EXDEV, not "read past the end of the file".
TEST_F(SafetyCopy, AHostErrorIsNamedAsTheHosts) {
  for (int error : {EXDEV, ELOOP, EROFS}) {
    EXPECT_EQ(HostErrorText(error).find("read past the end"), std::string::npos) << error;
  }
  korva::testing::FaultVolume faults;
  std::string detail;
  EXPECT_EQ(
      CommitThrough([](auto& f) { f.exchange_error = EXDEV; }, faults, nullptr, false, &detail),
      kDiskReadError);
  EXPECT_NE(detail.find("(EXDEV)"), std::string::npos) << detail;
  EXPECT_EQ(detail.find("read past the end"), std::string::npos) << detail;
}

// Before the journal says the commit will go forward, every staged file's
// data is on the disk (each written out, then waited for), so that a power
// failure cannot leave the journal pointing at empty files; --unsafe-io
// leaves that to the file system, and the journal is synced all the same.
TEST_F(SafetyCopy, TheStagedDataIsDurableBeforeTheJournal) {
  for (bool unsafe_io : {false, true}) {
    SCOPED_TRACE(unsafe_io ? "--unsafe-io" : "by default");
    PutTheBoardBack();
    korva::testing::FaultVolume faults;
    // The journal's rename fails: what was synced by then came before it.
    EXPECT_NE(CommitThrough(
                  [](auto& f) {
                    f.rename_error = EIO;
                    f.renames_before_failing = 0;
                  },
                  faults, nullptr, unsafe_io),
              0);
    EXPECT_EQ(faults.write_outs, unsafe_io ? 0 : 3);
    EXPECT_EQ(faults.data_syncs, unsafe_io ? 0 : 3);
    EXPECT_GT(faults.syncs, 0);  // the journal itself
    EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
  }
}

// A file system without the free files (inodes) or bytes that the commit
// needs stops it before it begins: nothing changed, nothing left, rather
// than a tree mixed half way.
TEST_F(SafetyCopy, TooLittleRoomStopsTheCommitBeforeItBegins) {
  const Stop shorts[] = {[](auto& f) { f.free_files = 3; }, [](auto& f) { f.space_left = 10000; }};
  const auto before = Tree();
  for (const Stop& set_up : shorts) {
    korva::testing::FaultVolume faults;
    faults.disk_directory = board.root();
    std::string detail;
    EXPECT_EQ(CommitThrough(set_up, faults, nullptr, false, &detail), kDiskWriteError);
    EXPECT_NE(detail.find("nothing was changed"), std::string::npos) << detail;
    EXPECT_EQ(Tree(), before);
    EXPECT_TRUE(Folders().empty());
    EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  }
}

// Files of the staged form in host directory `data`: a killed run's, this
// (running) process's, and a sysop's own ".korva-new-" file.
struct StagedNames {
  std::string dead, live, own;
};
StagedNames StagedNamesOfRuns(const std::string& data) {
  StagedNames names{data + ".korva-new-19960322-120000-999999999-USERS.DAT",
                    data + ".korva-new-19960322-120000-" + std::to_string(::getpid()) +
                        "-0123456789abcdef-USERS.DAT",
                    data + ".korva-new-mynotes"};
  for (const std::string* path : {&names.dead, &names.live, &names.own}) {
    korva::testing::WriteHostFile(*path, "x", 1);
  }
  return names;
}

// The sweep of what killed runs staged takes only names of the exact staged
// form whose run is not running: a sysop's own ".korva-new-" file and a
// running run's staged file stay.
TEST_F(SafetyCopy, TheSweepTakesOnlyStagedFilesOfRunsNotRunning) {
  const auto [dead, live, own] = StagedNamesOfRuns(board.Host("C:\\TG\\DATA\\"));
  { StagedRun staged(board.run, plan); }
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(own));
}

// --check's list of what other runs staged, made from one listing of each
// written directory, holds what the two lists apart would: the running
// run's file with the live ones, the killed run's with the stale ones, and
// a sysop's own ".korva-new-" file in neither.
TEST_F(SafetyCopy, OneListingGivesTheLiveAndTheStaleStagedFiles) {
  const auto [dead, live, own] = StagedNamesOfRuns(board.Host("C:\\TG\\DATA\\"));
  const StagedFilesOfRuns found = StagedFilesOfOtherRuns(board.run, plan);
  EXPECT_EQ(found.live, LiveStagedFiles(board.run, plan));
  EXPECT_EQ(found.stale, StaleStagedFiles(board.run, plan));
  ASSERT_EQ(found.live.size(), 1u);
  EXPECT_EQ(fs::path(found.live[0]), fs::path(live));
  ASSERT_EQ(found.stale.size(), 1u);
  EXPECT_EQ(fs::path(found.stale[0]), fs::path(dead));
}

// Each staged run keeps the old files in a folder of its own, never reused
// (a second run in the same second gets -2); each folder's RESTORE.SH gives
// its own state back.
TEST_F(SafetyCopy, AFolderIsNeverReusedAndEachRestoreGivesItsOwnStateBack) {
  EXPECT_EQ(ConvertAndCommit(), "C:\\TG\\KORVA-20261222-093000\\");
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
  EXPECT_EQ(ConvertAndCommit("again"), "C:\\TG\\KORVA-20261222-093000-002\\");
  EXPECT_EQ(ConvertAndCommit("third"), "C:\\TG\\KORVA-20261222-093000-003\\");
  EXPECT_EQ(Folders().size(), 3u);
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  ASSERT_EQ(RunScript(board.Host("C:\\TG\\KORVA-20261222-093000-003\\RESTORE.SH")), 0);
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "again");
  ASSERT_EQ(RunScript(board.Host("C:\\TG\\KORVA-20261222-093000\\RESTORE.SH")), 0);
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before");
  EXPECT_FALSE(board.Exists("C:\\TG\\DATA\\NETWORK.DAT"));  // made by the run
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
}

// RESTORE.SH names only what the run changed: a file of the installation the
// run did not write (here one another user may not even read) is not in it.
TEST_F(SafetyCopy, RestoreNamesOnlyWhatTheRunChanged) {
  board.WriteFile("C:\\TG\\DATA\\OTHER.DAT", "not the run's");
  fs::permissions(board.Host("C:\\TG\\DATA\\OTHER.DAT"), fs::perms::none);
  const std::string folder = ConvertAndCommit();
  const auto bytes = korva::testing::ReadHostFile(board.Host(folder + "RESTORE.SH"));
  const std::string script(bytes.begin(), bytes.end());
  EXPECT_EQ(script.find("OTHER.DAT"), std::string::npos) << script;
  for (const char* written : {"CONFIG.TG", "USERS.DAT", "NETWORK.DAT"}) {
    EXPECT_NE(script.find(written), std::string::npos) << written;
  }
  EXPECT_EQ(script.find("KORVA.LCK"), std::string::npos);
  fs::permissions(board.Host("C:\\TG\\DATA\\OTHER.DAT"), fs::perms::owner_all);
}

// Until the commit nothing another program opens has changed: the staged
// files have names of their own, and the run reads back what it staged.
// A run that stops before the commit leaves no file of its own behind.
TEST_F(SafetyCopy, NothingChangesBeforeTheCommitAndAStoppedRunLeavesNothing) {
  const auto before = Tree();
  {
    StagedRun staged(board.run, plan);
    Convert("after");
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(ThroughRun("C:\\TG\\CONFIG.TG"), "after");
    EXPECT_EQ(ThroughRun("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
    EXPECT_EQ(ThroughRun("C:\\TG\\DATA\\NETWORK.DAT"), "network after");
    // The run's own listing shows the staged files under their names.
    std::vector<std::string> names;
    ASSERT_EQ(board.run.host.volume().ListDirectory(board.Host("C:\\TG\\DATA\\"), names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NETWORK.DAT", "USERS.DAT"}));
  }
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
}

// A dry run stages the same files under its scratch directory, by drive
// letter and DOS path, and says what it wrote; whether it ends or stops, its
// files go with it, or stay for --keep, and the board is as it was.
TEST_F(SafetyCopy, ADryRunStagesUnderItsScratchDirectoryAndCommitsNothing) {
  korva::testing::TempDir beside;
  board.run.host.settings.temporary_directory = beside.path();
  const std::string keep = beside.path() + "/keep";
  const auto before = Tree();
  for (const bool kept : {false, true}) {
    for (const bool stopped : {false, true}) {
      SCOPED_TRACE(std::string(kept ? "kept" : "discarded") + (stopped ? ", stopped" : ""));
      fs::remove_all(keep);
      std::string scratch;
      try {
        StagedRun staged(board.run, plan,
                         Rehearsal{kept ? std::optional<std::string>(keep) : std::nullopt});
        scratch = staged.scratch_directory();
        Convert("after");
        EXPECT_EQ(ThroughRun("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
        EXPECT_EQ(Text(scratch + "/C/TG/CONFIG.TG"), "after");
        EXPECT_EQ(staged.Rehearsed(),
                  (std::vector<std::string>{"C:\\TG\\CONFIG.TG  5 bytes (replaced)",
                                            "C:\\TG\\DATA\\USERS.DAT  19 bytes (replaced)",
                                            "C:\\TG\\DATA\\NETWORK.DAT  13 bytes (new)"}));
        if (stopped) RaiseRuntimeError(kDiskWriteError, "a stage stopped");
      } catch (const RuntimeError&) {
        EXPECT_TRUE(stopped);
      }
      EXPECT_EQ(Tree(), before);
      EXPECT_EQ(Folders(), std::vector<std::string>{});
      EXPECT_EQ(fs::exists(scratch), kept);
      if (kept) {
        EXPECT_EQ(Text(keep + "/C/TG/DATA/NETWORK.DAT"), "network after");
        EXPECT_EQ(Text(keep + "/C/TG/DATA/USERS.DAT"), "users before, after");
      }
    }
  }
  // A --keep DIR that holds anything is refused before the run begins.
  EXPECT_NE(KeepDirectoryRefused(board.run.host, keep), std::nullopt);
  EXPECT_EQ(KeepDirectoryRefused(board.run.host, keep + "/NEW"), std::nullopt);
}

// A link stays the link it was: its target is staged and replaced, and
// RESTORE.SH gives the target its contents back.
TEST_F(SafetyCopy, LinksStayLinksAndTheirTargetsAreReplaced) {
  std::string data = board.Host("C:\\TG\\DATA\\");
  fs::remove(data + "USERS.DAT");
  board.WriteFile("C:\\SHARED\\USERS.DAT", "shared users");
  fs::create_symlink("../../SHARED/USERS.DAT", data + "USERS.DAT");
  std::string folder = ConvertAndCommit();
  EXPECT_EQ(fs::read_symlink(data + "USERS.DAT"), "../../SHARED/USERS.DAT");
  EXPECT_EQ(Text("C:\\SHARED\\USERS.DAT"), "shared users, after");
  ASSERT_EQ(RunScript(board.Host(folder + "RESTORE.SH")), 0);
  EXPECT_EQ(fs::read_symlink(data + "USERS.DAT"), "../../SHARED/USERS.DAT");
  EXPECT_EQ(Text("C:\\SHARED\\USERS.DAT"), "shared users");
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
}

// The directories searched for a killed run's staged files are where the
// plan's files really lie: a file that is a link is staged beside its
// target, a directory that is a link is its target, and a file not there
// yet lies in its directory.
TEST_F(SafetyCopy, StaleStagedFilesAreLookedForWhereThePlansFilesReallyLie) {
  const std::string stale = ".korva-new-19950509-061320-0-";
  std::string data = board.Host("C:\\TG\\DATA\\");
  fs::remove(data + "USERS.DAT");
  board.WriteFile("C:\\SHARED\\USERS.DAT", "shared users");
  fs::create_symlink("../../SHARED/USERS.DAT", data + "USERS.DAT");
  board.WriteFile("C:\\ELSEWHERE\\MSGS\\" + stale + "GENERAL.JHR", "x");
  fs::create_directory_symlink(board.Host("C:\\ELSEWHERE\\MSGS"), board.Host("C:\\TG\\LINKED"));
  board.WriteFile("C:\\SHARED\\" + stale + "USERS.DAT", "x");
  board.WriteFile("C:\\TG\\" + stale + "CONFIG.TG", "x");
  board.WriteFile("C:\\UNPLANNED\\" + stale + "X.DAT", "x");
  plan.files.push_back({"C:\\TG\\LINKED\\GENERAL.JHR", "JAM base GENERAL", false, false, true});
  std::vector<std::string> found;
  for (const std::string& path : StaleStagedFiles(board.run, plan)) {
    found.push_back(fs::relative(path, board.Host("C:\\")).string());
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"ELSEWHERE/MSGS/" + stale + "GENERAL.JHR",
                                             "SHARED/" + stale + "USERS.DAT",
                                             "TG/" + stale + "CONFIG.TG"}));
}

// A file that another program changes while the run converts is not
// replaced: the commit stops before anything has changed, naming it.
TEST_F(SafetyCopy, AnotherProgramsChangeStopsTheCommit) {
  StagedRun staged(board.run, plan);
  Convert("after");
  board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "users written by the BBS");
  const auto before = Tree();
  try {
    staged.Commit(true);
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_NE(error.detail().find(board.Host("C:\\TG\\DATA\\USERS.DAT")), std::string::npos)
        << error.detail();
  }
  EXPECT_EQ(Tree(), before);
}

// A commit stopped part way (here by a rename that fails after the journal
// and the first file, as kill -9 would stop it) is finished by the next run
// from its journal, and RESTORE.SH then gives the tree before.
TEST_F(SafetyCopy, AStoppedCommitIsFinishedByTheNextRun) {
  const auto before = Tree();
  std::string folder = StopCommitPartWay();
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "after");  // the first file is in place
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before");
  std::vector<std::string> said = FinishStoppedCommits(board.run, plan);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("stopped part way: 3 files put in place"), std::string::npos) << said[0];
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
  EXPECT_EQ(Text("C:\\TG\\DATA\\NETWORK.DAT"), "network after");
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  EXPECT_TRUE(FinishStoppedCommits(board.run, plan).empty());  // once
  ASSERT_EQ(RunScript(board.Host(folder + "RESTORE.SH")), 0);
  EXPECT_EQ(Tree(), before);
}

// A run killed after making its safety folder but before its journal was
// whole changed nothing: the next run removes the folder, whatever of
// RESTORE.TXT, RESTORE.SH and the journal's first half it holds, and keeps
// a folder whose commit began.
TEST_F(SafetyCopy, AFolderWhoseCommitNeverBeganIsRemovedByTheNextRun) {
  const std::string main = board.Host("C:\\TG\\");
  for (const char* name : {"KORVA-19950509-061320", ".korva-commit-19950509-061320-7"}) {
    fs::create_directory(main + name);
  }
  board.WriteFile("C:\\TG\\KORVA-19950509-061320\\RESTORE.TXT", "These are the");
  board.WriteFile("C:\\TG\\KORVA-19950509-061320\\JOURNAL.NEW", "korva commit journal 1\n");
  fs::create_directory(main + "KORVA-19950509-061319");  // the sysop's own
  board.WriteFile("C:\\TG\\KORVA-19950509-061319\\RESTORE.SH", "# an earlier run's\n");
  fs::create_directory(main + "KORVA-19950509-061321");
  board.WriteFile("C:\\TG\\KORVA-19950509-061321\\JOURNAL", "korva commit journal 1\nend\n");
  board.WriteFile("C:\\TG\\KORVA-19950509-061321\\DONE", "");
  std::vector<std::string> said = FinishStoppedCommits(board.run, plan);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("stopped before its commit began"), std::string::npos) << said[0];
  EXPECT_FALSE(fs::exists(main + "KORVA-19950509-061320"));
  EXPECT_FALSE(fs::exists(main + ".korva-commit-19950509-061320-7"));
  EXPECT_TRUE(fs::exists(main + "KORVA-19950509-061321/DONE"));
  EXPECT_TRUE(fs::exists(main + "KORVA-19950509-061319/RESTORE.SH"));
}

// RESTORE.SH undoes a half-finished commit as well as a finished one.
TEST_F(SafetyCopy, RestoreUndoesAHalfFinishedCommit) {
  const auto before = Tree();
  std::string folder = StopCommitPartWay();
  EXPECT_FALSE(KorvaNames().empty());  // the staged files wait for the next run
  ASSERT_EQ(RunScript(board.Host(folder + "RESTORE.SH")), 0);
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
}

// The commit swaps each staged file with the old one; stopped between the
// swap and the staged name's removal, or on a file system that cannot swap
// (so renames instead), it is finished by the next run and undone by
// RESTORE.SH all the same.
TEST_F(SafetyCopy, ACommitStoppedAroundASwapIsFinishedOrUndone) {
  struct Case {
    const char* what;
    Stop stop;
  };
  const Case cases[] = {
      {"the swapped staged name cannot go", [](auto& faults) { faults.remove_error = EIO; }},
      {"no swaps, the second rename fails",
       [](auto& faults) {
         faults.exchange_error = EINVAL;
         faults.rename_error = EIO;
         faults.renames_before_failing = 2;
       }},
  };
  const auto before = Tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++board.run.host.settings.fixed_now->second;
    std::string folder = StopCommitPartWay(true, c.stop);
    EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "after");
    EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before");
    ASSERT_EQ(RunScript(board.Host(folder + "RESTORE.SH")), 0);
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
    EXPECT_EQ(SafetyFolders(board.run, plan).back().state.state, CommitState::kUndone);

    ++board.run.host.settings.fixed_now->second;  // a run of its own
    folder = StopCommitPartWay(true, c.stop);
    EXPECT_EQ(FinishStoppedCommits(board.run, plan).size(), 1u);  // not the undone one
    EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "after");
    EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
    EXPECT_EQ(Text("C:\\TG\\DATA\\NETWORK.DAT"), "network after");
    EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
    ASSERT_EQ(RunScript(board.Host(folder + "RESTORE.SH")), 0);
    EXPECT_EQ(Tree(), before);
  }
}

// Without a safety folder (--no-backup) the old files go at the commit, and
// nothing of the run is left.
TEST_F(SafetyCopy, WithoutASafetyFolderTheOldFilesGo) {
  {
    StagedRun staged(board.run, plan);
    Convert("after");
    EXPECT_EQ(staged.Commit(false), "");
    staged.WaitForOldFiles();  // they go on the run's threads
  }
  EXPECT_TRUE(Folders().empty());
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");

  // Stopped part way, such a commit is finished by the next run, and then
  // nothing of it is left.
  board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "users before");
  StopCommitPartWay(/*keep_old=*/false);
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before");
  EXPECT_EQ(FinishStoppedCommits(board.run, plan).size(), 1u);
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
}

// Without a safety folder the old files go once DONE marks the commit
// finished. A run stopped before they are gone (here: their removal fails)
// leaves only its hidden folder: the tree is the finished run's, no check
// lists the folder as a safety folder, and the next run removes it.
TEST_F(SafetyCopy, OldFilesLeftAfterAFinishedCommitGoWithTheNextRun) {
  korva::testing::FaultVolume faults;
  Volume& real = board.run.host.volume();
  board.run.host.set_volume(faults);
  {
    StagedRun staged(board.run, plan);
    Convert("after");
    faults.remove_error = EIO;
    faults.remove_error_under = board.Host("C:\\TG\\") + std::string(kHiddenCommitPrefix);
    EXPECT_EQ(staged.Commit(false), "");
    staged.WaitForOldFiles();
  }
  board.run.host.set_volume(real);
  const auto after = Tree();
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
  std::vector<std::string> left = KorvaNames();
  ASSERT_EQ(left.size(), 1u);
  const std::string folder = left[0];
  EXPECT_TRUE(fs::exists(folder + "/DONE"));
  EXPECT_TRUE(fs::exists(folder + "/JOURNAL"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 4);
  EXPECT_TRUE(SafetyFolders(board.run, plan).empty());

  const std::vector<std::string> said = FinishStoppedCommits(board.run, plan);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("Removed the old files"), std::string::npos) << said[0];
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  EXPECT_EQ(Tree(), after);
  EXPECT_TRUE(FinishStoppedCommits(board.run, plan).empty());
}

// A directory of many files (a board of thousands of areas keeps all its
// bases in one) is put in place in runs on the run's threads: every file,
// the old ones there before kept, and RESTORE.SH puts them all back.
TEST_F(SafetyCopy, ADirectoryOfManyFilesIsPutInPlaceWhole) {
  plan.files.clear();
  constexpr int kFiles = 700;  // more than two runs of a directory's entries
  auto name = [](int n) { return "C:\\TG\\MSGS\\A" + std::to_string(n) + ".JDX"; };
  for (int n = 0; n < kFiles; ++n) {
    if (n % 2 == 0) board.WriteFile(name(n), "old " + std::to_string(n));
    plan.files.push_back({name(n), "a base's index", false, false, true});
  }
  const auto before = Tree();
  std::string folder;
  {
    StagedRun staged(board.run, plan);
    for (int n = 0; n < kFiles; ++n) {
      const std::string text = "new " + std::to_string(n);
      File file = File::Create(board.run.host, name(n), 1);
      file.Write(text.data(), text.size());
      file.Close();
    }
    folder = staged.Commit(true);
    EXPECT_TRUE(staged.undone().empty());
  }
  for (int n = 0; n < kFiles; ++n) EXPECT_EQ(Text(name(n)), "new " + std::to_string(n)) << n;
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  ASSERT_EQ(RunScript(board.Host(folder + "RESTORE.SH")), 0);
  EXPECT_EQ(Tree(), before);
}

// korva --restore does what RESTORE.SH does, but only while nothing the run
// put in place has changed since.
TEST_F(SafetyCopy, RestoreRefusesWhenAFileChangedSinceTheRun) {
  const auto before = Tree();
  const std::string folder = board.Host(ConvertAndCommit());
  board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "a user signed up");
  std::string said;
  EXPECT_EQ(RestoreSafetyFolder(board.run.host, folder, said), 1);
  EXPECT_NE(said.find(board.Host("C:\\TG\\DATA\\USERS.DAT")), std::string::npos) << said;
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "a user signed up");
  board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "users before, after");
  EXPECT_EQ(RestoreSafetyFolder(board.run.host, folder, said), 1);  // not the same file
  const std::string other = board.Host(ConvertAndCommit());
  EXPECT_EQ(RestoreSafetyFolder(board.run.host, other, said), 0) << said;
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "after");
}

// --restore copies no byte on the kept files' mount, so that it needs no
// free space: a second name of each kept file is renamed over its target
// (the safety folder keeps the file), or where no second name can be made
// (no free files left) the kept file itself is moved there. A put-back
// stopped part way is finished by running it again.
TEST_F(SafetyCopy, RestoreNeedsNoFreeSpaceAndFinishesWhenRunAgain) {
  auto kept_in = [&](const std::string& folder) {
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      kept += entry.path().filename().string().find("-CONFIG.TG") != std::string::npos;
    }
    return kept;
  };
  struct Case {
    const char* what;
    int link_error;
    int kept_after;  // CONFIG.TG's kept file left in the folder
  };
  for (const Case& c : {Case{"a second name", 0, 1}, Case{"no free files: moved", ENOSPC, 0}}) {
    SCOPED_TRACE(c.what);
    PutTheBoardBack();
    const auto before = Tree();
    const std::string folder = board.Host(ConvertAndCommit());
    korva::testing::FaultVolume faults;
    // Room for the undoing's note in JOURNAL.UNDONE ("undone\n", in a block
    // the file has already), none for a copy of any file.
    faults.space_left = 7;
    faults.link_error = c.link_error;
    Volume& real = board.run.host.volume();
    board.run.host.set_volume(faults);
    std::string said;
    int code = -1;
    EXPECT_EQ(ErrorOf([&] { code = RestoreSafetyFolder(board.run.host, folder, said); }), 0);
    board.run.host.set_volume(real);
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(kept_in(folder), c.kept_after);
    EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  }
  // Stopped after its first file (at the second rename), then run again.
  PutTheBoardBack();
  const auto before = Tree();
  const std::string folder = board.Host(ConvertAndCommit());
  korva::testing::FaultVolume faults;
  faults.rename_error = EIO;
  faults.renames_before_failing = 1;
  Volume& real = board.run.host.volume();
  board.run.host.set_volume(faults);
  std::string said;
  EXPECT_NE(ErrorOf([&] { RestoreSafetyFolder(board.run.host, folder, said); }), 0);
  board.run.host.set_volume(real);
  EXPECT_NE(Tree(), before);  // part way
  EXPECT_EQ(RestoreSafetyFolder(board.run.host, folder, said), 0) << said;
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(kept_in(folder), 1);
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  EXPECT_EQ(RestoreSafetyFolder(board.run.host, folder, said), 0);
  EXPECT_NE(said.find("were already put back on "), std::string::npos) << said;
}

// A signal that interrupts a host call in the commit (EINTR) does not stop
// it half way: the call is made again. So too in --restore.
TEST_F(SafetyCopy, AnInterruptedHostCallInTheCommitIsMadeAgain) {
  const auto before = Tree();
  korva::testing::FaultVolume faults;
  std::string detail;
  EXPECT_EQ(CommitThrough([](auto& f) { f.interrupting = true; }, faults, nullptr, false, &detail),
            0)
      << detail;
  EXPECT_GT(faults.interruptions, 0);
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "after");
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
  EXPECT_EQ(Text("C:\\TG\\DATA\\NETWORK.DAT"), "network after");
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  korva::testing::FaultVolume restoring;
  restoring.interrupting = true;
  Volume& real = board.run.host.volume();
  board.run.host.set_volume(restoring);
  std::string said;
  int code = -1;
  EXPECT_EQ(ErrorOf([&] {
              code = RestoreSafetyFolder(board.run.host, board.Host("C:\\TG\\" + Folders().back()),
                                         said);
            }),
            0);
  board.run.host.set_volume(real);
  EXPECT_EQ(code, 0) << said;
  EXPECT_EQ(Tree(), before);
}

// The next run that finishes a stopped commit keeps another program's file
// as the commit itself does (here a NETWORK.DAT made meanwhile), says so,
// counts only what it put in place, and rewrites RESTORE.SH without it, so
// that the script does not remove it as a file the run made; a signal that
// came meanwhile waits for all of it.
TEST_F(SafetyCopy, TheRecoverySaysWhatItLeftUndoneAndRestoreKeepsIt) {
  const std::string folder = StopCommitPartWay();
  board.WriteFile("C:\\TG\\DATA\\NETWORK.DAT", "network of the BBS");
  std::vector<std::string> undone;
  RequestInterrupt(SIGTERM);  // waits for the recovery, RESTORE.SH included
  std::vector<std::string> said = FinishStoppedCommits(board.run, plan, &undone);
  EXPECT_EQ(TakeInterrupt(), SIGTERM);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("stopped part way: 2 files put in place"), std::string::npos) << said[0];
  EXPECT_NE(said[1].find("NETWORK.DAT: another program made it"), std::string::npos) << said[1];
  ASSERT_EQ(undone.size(), 1u);
  EXPECT_TRUE(undone[0].starts_with(board.Host("C:\\TG\\DATA\\NETWORK.DAT") + ": ")) << undone[0];
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before, after");
  EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
  const auto script = korva::testing::ReadHostFile(board.Host(folder + "RESTORE.SH"));
  EXPECT_EQ(std::string(script.begin(), script.end()).find("NETWORK.DAT"), std::string::npos);
  ASSERT_EQ(RunScript(board.Host(folder + "RESTORE.SH")), 0);
  EXPECT_EQ(Text("C:\\TG\\DATA\\NETWORK.DAT"), "network of the BBS");
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before");
}

// A commit folder in the Telegard main directory is only a name: anyone who
// can write that directory can make one. A journal is carried out only when
// the folder is korva's own and every entry names a file of the directories
// the run writes, under korva's staged and kept names; else the next run
// and --restore leave it alone and say how to remove it.
TEST_F(SafetyCopy, ACraftedJournalIsNeverCarriedOut) {
  const std::string main = board.Host("C:\\TG\\");
  const std::string data = board.Host("C:\\TG\\DATA\\");
  // Beside the board, where the run never writes.
  const std::string elsewhere = board.root() + "-ELSEWHERE";
  const std::string outside = elsewhere + "/OUTSIDE.TXT";
  fs::create_directory(elsewhere);
  korva::testing::WriteHostFile(outside, "keep me", 7);
  auto journal = [](const std::string& entries) {
    return "korva commit journal 1\nkeep\t1\n" + entries + "end\n";
  };
  struct Case {
    const char* what;
    std::string entries;      // the JOURNAL's entry lines
    std::string layout = "";  // how the folder is made
    std::string why;          // what the line says of it
  };
  const std::string users = data + "USERS.DAT";
  const std::string config = main + "CONFIG.TG";
  const Case cases[] = {
      {"a host file outside the installation removed", "entry\t" + outside + "\t\t\n", "",
       "outside the directories"},
      {"one file over another", "entry\t" + users + "\t" + config + "\t\n", "",
       "is not korva's staged name"},
      {"a staged name in another directory",
       "entry\t" + users + "\t" + main + ".korva-new-1-2-USERS.DAT\t\n", "",
       "is not korva's staged name"},
      {"a path that climbs out", "entry\t" + data + "../../OUTSIDE.TXT\t\t\n", "",
       "not a plain host path"},
      {"a kept name elsewhere",
       "entry\t" + users + "\t" + data + ".korva-new-1-2-USERS.DAT\t" + outside + "\n", "",
       "the kept name"},
      {"a JOURNAL that is a link", "entry\t" + users + "\t\t\n", "journal link",
       "JOURNAL is a symbolic link"},
      {"a folder that is a link", "entry\t" + users + "\t\t\n", "folder link",
       "symbolic link, not a folder"},
      {"a folder any user may write", "entry\t" + users + "\t\t\n", "open", "any user may write"},
      {"a JOURNAL of a terabyte", "entry\t" + users + "\t\t\n", "huge", "larger than any"},
      {"a JOURNAL with a line of no kind", "entry\t" + users + "\t\t\nrm -rf /\n", "",
       "not one korva wrote"},
  };
  const auto before = Tree();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "KORVA-20200101-00000" + std::to_string(n++);
    const std::string folder = main + name;
    const std::string text = journal(c.entries);
    if (c.layout == "folder link") {
      fs::create_directory(elsewhere + "/" + name);
      korva::testing::WriteHostFile(elsewhere + "/" + name + "/JOURNAL", text.data(), text.size());
      fs::create_directory_symlink(elsewhere + "/" + name, folder);
    } else {
      fs::create_directory(folder);
      if (c.layout == "journal link") {
        korva::testing::WriteHostFile(elsewhere + "/JOURNAL", text.data(), text.size());
        fs::create_symlink(elsewhere + "/JOURNAL", folder + "/JOURNAL");
      } else {
        korva::testing::WriteHostFile(folder + "/JOURNAL", text.data(), text.size());
      }
      if (c.layout == "open") fs::permissions(folder, fs::perms::all);
      if (c.layout == "huge") fs::resize_file(folder + "/JOURNAL", std::uintmax_t{1} << 40);
    }
    std::vector<std::string> said = FinishStoppedCommits(board.run, plan);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("Left alone the commit folder " + folder), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(c.why), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("rm -r '" + folder + "'"), std::string::npos) << said[0];
    // --restore, with a DONE to go with it, refuses it as well.
    const std::string done = "korva commit finished\nafter\t" + users + "\t0\t0\t0\t0\t0\n";
    if (c.layout != "folder link") {
      korva::testing::WriteHostFile(folder + "/DONE", done.data(), done.size());
    }
    std::string restored;
    EXPECT_EQ(RestoreSafetyFolder(board.run.host, folder, restored), 2) << restored;
    EXPECT_NE(restored.find("cannot be trusted"), std::string::npos) << restored;
    EXPECT_EQ(Tree(), before);
    auto kept = korva::testing::ReadHostFile(outside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
    fs::remove_all(folder);
  }
  fs::remove_all(elsewhere);
}

// A DONE that korva did not write (a number that is text, or past 64 bits,
// a target its journal does not name) stops --restore with a clear line,
// never an exception; nothing is put back.
TEST_F(SafetyCopy, RestoreRefusesADamagedDone) {
  const std::string folder = board.Host(ConvertAndCommit());
  const std::string users = board.Host("C:\\TG\\DATA\\USERS.DAT");
  const auto after = Tree();
  const std::string cases[] = {
      "korva commit finished\nafter\t" + users + "\t1\tdevice\t1\t1\t1\n",
      "korva commit finished\nafter\t" + users + "\t1\t1\t99999999999999999999999\t1\t1\n",
      "korva commit finished\nafter\t" + board.root() + "-ELSEWHERE\t0\t0\t0\t0\t0\n",
      "korva commit finished\nafter\t" + users,
      "",
  };
  for (const std::string& done : cases) {
    SCOPED_TRACE(done);
    korva::testing::WriteHostFile(folder + "DONE", done.data(), done.size());
    std::string said;
    EXPECT_EQ(RestoreSafetyFolder(board.run.host, folder, said), 2) << said;
    EXPECT_NE(said.find("its DONE"), std::string::npos) << said;
    EXPECT_EQ(Tree(), after);
  }
}

// A folder whose files were put back, by --restore or RESTORE.SH, says so
// and when, to a second --restore (exit 0) and to --check.
TEST_F(SafetyCopy, ASecondRestoreSaysTheFilesWereAlreadyPutBack) {
  const auto before = Tree();
  for (bool by_script : {false, true}) {
    SCOPED_TRACE(by_script ? "RESTORE.SH" : "--restore");
    const std::string folder = board.Host(ConvertAndCommit());
    std::string said;
    if (by_script) {
      ASSERT_EQ(RunScript(folder + "RESTORE.SH"), 0);
    } else {
      ASSERT_EQ(RestoreSafetyFolder(board.run.host, folder, said), 0) << said;
    }
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(RestoreSafetyFolder(board.run.host, folder, said), 0) << said;
    EXPECT_NE(said.find("were already put back on "), std::string::npos) << said;
    EXPECT_EQ(Tree(), before);
  }
  for (const SafetyFolder& folder : SafetyFolders(board.run, plan)) {
    EXPECT_EQ(folder.state.state, CommitState::kUndone) << folder.host_path;
    EXPECT_EQ(folder.state.undone_on.size(), 16u) << folder.state.undone_on;  // 2027-01-03 15:04
  }
}

// A staged file that is not what the journal says (emptied by a lost power
// supply before the file system wrote it out) is never put in place: the
// next run undoes the commit from the kept files and says which file.
TEST_F(SafetyCopy, AStagedFileThatDoesNotMatchItsJournalUndoesTheCommit) {
  const auto before = Tree();
  for (bool keep_old : {true, false}) {
    SCOPED_TRACE(keep_old ? "a safety folder" : "--no-backup");
    ++board.run.host.settings.fixed_now->second;
    StopCommitPartWay(keep_old);
    EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "after");  // the first file is in place
    std::string staged;
    for (const std::string& name : KorvaNames()) {
      if (name.ends_with("-USERS.DAT")) staged = name;
    }
    ASSERT_FALSE(staged.empty());
    korva::testing::WriteHostFile(staged, "", 0);
    std::vector<std::string> said = FinishStoppedCommits(board.run, plan);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("Undid the commit"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(board.Host("C:\\TG\\DATA\\USERS.DAT")), std::string::npos) << said[0];
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(KorvaNames(), std::vector<std::string>{});
    EXPECT_TRUE(FinishStoppedCommits(board.run, plan).empty());
  }
}

// A BBS or tosser that holds the lock of a base the run replaces is waited
// for at the commit; one that keeps it stops the commit before anything has
// changed, and Ctrl-C while waiting stops it at once.
TEST_F(SafetyCopy, TheCommitTakesTheLockOfEveryBaseItReplaces) {
  board.run.host.sharing.share_present = true;
  board.WriteFile("C:\\TG\\MSGS\\GENERAL.JHR", "old base");
  plan.files.push_back({"C:\\TG\\MSGS\\GENERAL.JHR", "JAM base GENERAL", false, false, true});
  board.run.report.bases.push_back({"GENERAL", 'J', 1});
  msgbase_testing::LockHolder tosser(board.Host("C:\\TG\\MSGS\\GENERAL.JHR"));
  ASSERT_TRUE(tosser.locked());
  const auto before = Tree();
  StagedRun staged(board.run, plan);
  Convert("after");
  File::Create(board.run.host, "C:\\TG\\MSGS\\GENERAL.JHR", 1).Close();
  // The commit tries the lock for five seconds; Ctrl-C comes first.
  std::thread interrupt([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RequestInterrupt();
  });
  EXPECT_EQ(ErrorOf([&] { staged.Commit(true); }), kBreak);
  interrupt.join();
  ClearInterrupt();
  EXPECT_EQ(Tree(), before);
  tosser.Release();
  EXPECT_NE(staged.Commit(true), "");
  EXPECT_EQ(Text("C:\\TG\\MSGS\\GENERAL.JHR"), "");
}

TEST_F(SafetyCopy, AnUnmappedDriveIsErrorFifteenNamingTheLetter) {
  plan.files.push_back({"Q:\\MSGS\\EMAIL.JHR", "JAM base EMAIL", false, false, true});
  try {
    RequireMappedDrives(board.run.host, plan);
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), 15);
    EXPECT_NE(error.detail().find("drive Q: is not mapped"), std::string::npos) << error.detail();
  }
  EXPECT_TRUE(Folders().empty());
}

TEST_F(SafetyCopy, ASecondRunOnTheInstallationIsRefusedAndWritesNothing) {
  {
    RunLock first = TakeInstallationLock(board.run);
    EXPECT_EQ(ErrorOf([&] { TakeInstallationLock(board.run); }), 33);
    std::string screen;
    for (int row = 1; row <= 19; ++row) screen += board.WindowRow(row) + "\n";
    EXPECT_NE(screen.find("Another korva run is converting into this Telegard installation:\n"
                          "it holds C:\\TG\\ locked.\n"),
              std::string::npos)
        << screen;
  }
  EXPECT_FALSE(board.Exists("C:\\TG\\KORVA.LCK"));
  EXPECT_TRUE(Folders().empty());
}

// The files below a directory and what each holds, by their paths below it.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    auto bytes = korva::testing::ReadHostFile(entry.path().string());
    files[fs::relative(entry.path(), root).string()] = std::string(bytes.begin(), bytes.end());
  }
  return files;
}

// The sample board converted without a question, on four threads, with the
// clock fixed: a dry run when `keep` is given (--keep), else the run itself.
int ConvertSampleBoard(const std::string& board, const std::string& temporary,
                       std::optional<std::string> keep, bool dry_run, RunOutcome& outcome,
                       Volume* volume = nullptr, bool no_backup = true) {
  ScriptedKeyboard no_keys;
  Console console(no_keys);
  HostSettings settings;
  settings.MapDrive('C', board + "/C");
  settings.fixed_now = DateTime{1996, 3, 20, 12, 0, 0};
  settings.threads = 4;
  settings.temporary_directory = temporary;
  korva::Run run(console, settings, volume != nullptr ? *volume : RealVolume());
  korva::testing::AnswerEverything(run);
  run.answers.extended_lines = 9;
  RunSettings run_settings;
  run_settings.dry_run = dry_run;
  run_settings.no_backup = no_backup;
  run_settings.keep_directory = std::move(keep);
  return RunConversion(run, run_settings, &outcome);
}

// A dry run rehearses the run on the run's threads, through the staging and
// the read-back: what it keeps for --keep, under each file's drive letter
// and DOS path, is byte for byte what the run then puts in place, and it
// changes nothing of the board meanwhile, not even a killed run's staged
// file. Without --keep its scratch directory goes with it.
TEST(DryRun, KeepsWhatTheRunThenCommitsAndChangesNothing) {
  korva::testing::TempDir dir;
  const std::string board = dir.path() + "/board";
  if (!korva::testing::WriteSampleBoard(board)) GTEST_SKIP() << "the sample board generator did not run";
  const std::string stale = board + "/C/TG/DATA/.korva-new-19960320-115900-999999999-USERS.DAT";
  korva::testing::WriteHostFile(stale, "killed", 6);
  const std::string temporary = dir.path() + "/tmp";
  fs::create_directories(temporary);
  const auto before = FilesBelow(board);

  RunOutcome discarded;
  ASSERT_EQ(ConvertSampleBoard(board, temporary, std::nullopt, true, discarded), 0)
      << discarded.summary;
  EXPECT_EQ(FilesBelow(board), before);
  EXPECT_TRUE(fs::is_empty(temporary));

  const std::string keep = dir.path() + "/keep";
  RunOutcome kept_outcome;
  ASSERT_EQ(ConvertSampleBoard(board, temporary, keep, true, kept_outcome), 0)
      << kept_outcome.summary;
  EXPECT_EQ(FilesBelow(board), before);
  EXPECT_NE(kept_outcome.summary.find("  C:\\TG\\DATA\\USERS.DAT  "), std::string::npos)
      << kept_outcome.summary;
  EXPECT_NE(kept_outcome.summary.find("each under its drive letter and DOS path"),
            std::string::npos)
      << kept_outcome.summary;
  const auto kept = FilesBelow(keep);
  ASSERT_TRUE(kept.contains("C/TG/DATA/USERS.DAT"));

  RunOutcome committed;
  ASSERT_EQ(ConvertSampleBoard(board, temporary, std::nullopt, false, committed), 0)
      << committed.summary;
  EXPECT_FALSE(fs::exists(stale));  // the run itself removes it
  const auto after = FilesBelow(board);
  for (const auto& [path, bytes] : kept) {
    SCOPED_TRACE(path);
    if (path == "PREVIEW.HTML") continue;  // the menu card, none of the Telegard files
    ASSERT_TRUE(after.contains(path));
    EXPECT_TRUE(after.at(path) == bytes);
  }
  // Every file the run changed was rehearsed.
  for (const auto& [path, bytes] : after) {
    auto was = before.find(path);
    if (was == before.end() || was->second != bytes) {
      EXPECT_TRUE(kept.contains(path)) << path;
    }
  }
}

// Once the commit has put its files in place, no ending says that nothing
// changed: a commit that left another program's file undone names its
// safety folder, and a signal that came during it ends the run with the
// signal's exit code, saying the commit was finished.
TEST(RunEnding, AfterTheCommitNoEndingSaysNothingChanged) {
  korva::testing::TempDir dir;
  const std::string board = dir.path() + "/board";
  if (!korva::testing::WriteSampleBoard(board)) GTEST_SKIP() << "the sample board generator did not run";
  const std::string temporary = dir.path() + "/tmp";
  fs::create_directories(temporary);
  for (int sig : {0, SIGTERM}) {
    SCOPED_TRACE(sig);
    korva::testing::FaultVolume faults;
    bool once = false;
    faults.before_exchange = [&](const std::string&, const std::string& target) {
      if (once || !target.ends_with("/TG/CONFIG.TG")) return;
      once = true;
      if (std::FILE* f = std::fopen(target.c_str(), "ab")) {
        std::fputs("the sysop's own change", f);
        std::fclose(f);
      }
      if (sig != 0) RequestInterrupt(sig);
    };
    RunOutcome outcome;
    int code = -1;
    const int error = ErrorOf([&] {
      code = ConvertSampleBoard(board, temporary, std::nullopt, false, outcome, &faults,
                                /*no_backup=*/false);
    });
    ClearInterrupt();
    EXPECT_EQ(error, 0) << outcome.summary;
    EXPECT_EQ(code, sig == 0 ? 1 : 128 + sig) << outcome.summary;
    EXPECT_EQ(outcome.summary.find("Nothing of either installation was changed"), std::string::npos)
        << outcome.summary;
    EXPECT_NE(outcome.summary.find("The Telegard files as they were are in C:\\TG\\KORVA-"),
              std::string::npos)
        << outcome.summary;
    if (sig != 0) {
      EXPECT_NE(outcome.summary.find("SIGTERM came while the commit put the files in place"),
                std::string::npos)
          << outcome.summary;
    }
  }
}

}  // namespace
}  // namespace korva
