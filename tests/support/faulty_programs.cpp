// korva and korvamci on a volume that fails, for the end-to-end tests:
// KORVA_DISK_SPACE gives the bytes the run may still write (a full disk);
// KORVA_RENAME_ERROR an errno value that renames fail with, once
// KORVA_RENAMES_BEFORE_FAILING renames have worked; KORVA_GARBLE a file name
// whose writes land with their last byte changed (a disk that garbles);
// KORVA_FREE_FILES the files (inodes) the disk may still hold; KORVA_AT_SWAP
// another program's act in the commit's window; KORVA_SWAP_DELAY_MS the
// milliseconds each swap and rename waits (a slow disk, so that a commit
// lasts long enough to be stopped in); KORVA_REMOVE_DELAY_MS the
// milliseconds each removal waits (old files that go slowly). The
// programs themselves are the real ones; only the volume beneath differs.
// The disk that fills up is the one of drive C: (KORVA_DRIVE_C), when mapped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/program.h"
#include "displaycode/korvamci.h"
#include "driver/program.h"
#include "platform/host/environment.h"
#include "platform/host/host.h"
#include "support/fault_volume.h"

int main(int argc, char** argv) {
  korva::testing::FaultVolume volume;
  if (const char* space = std::getenv("KORVA_DISK_SPACE")) volume.space_left = std::atoll(space);
  if (const char* error = std::getenv("KORVA_RENAME_ERROR")) volume.rename_error = std::atoi(error);
  if (const char* renames = std::getenv("KORVA_RENAMES_BEFORE_FAILING")) {
    volume.renames_before_failing = std::atoi(renames);
  }
  if (const char* name = std::getenv("KORVA_GARBLE")) volume.garble_name = name;
  if (const char* files = std::getenv("KORVA_FREE_FILES")) volume.free_files = std::atoll(files);
  // KORVA_AT_SWAP=replace:NAME, append:NAME or create:NAME: another program
  // acts on the file NAME in the commit's window, just before korva puts it
  // in place (replacing it by rename, appending to it, making it new).
  std::string act;
  std::string act_on;
  if (const char* at = std::getenv("KORVA_AT_SWAP")) {
    // Put together piece by piece: GCC 12's -O3 takes "/" + substr for an
    // overlapping copy (-Wrestrict).
    act = at;
    const std::size_t colon = act.find(':');
    act_on.assign(1, '/');
    act_on.append(act, colon == std::string::npos ? 0 : colon + 1, std::string::npos);
    if (colon != std::string::npos) act.resize(colon);
  }
  auto other_program = [&act, &act_on](const std::string&, const std::string& target) {
    if (act.empty() || !target.ends_with(act_on)) return;
    const std::string text = "written by another program\n";
    if (act == "append") {
      if (std::FILE* f = std::fopen(target.c_str(), "ab")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
      }
    } else {
      const std::string made = act == "create" ? target : target + ".other";
      if (std::FILE* f = std::fopen(made.c_str(), "wb")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
      }
      if (made != target) std::rename(made.c_str(), target.c_str());
    }
    act.clear();  // once
  };
  if (!act.empty()) {
    volume.before_exchange = other_program;
    volume.before_rename_no_replace = other_program;
  }
  if (const char* delay = std::getenv("KORVA_SWAP_DELAY_MS")) {
    volume.swap_delay_ms = std::atoi(delay);
  }
  if (const char* delay = std::getenv("KORVA_REMOVE_DELAY_MS")) {
    volume.remove_delay_ms = std::atoi(delay);
  }
  // The board's drive is the disk that fills up; a report elsewhere is not on it.
  if (const char* drive = std::getenv("KORVA_DRIVE_C")) volume.disk_directory = drive;
  std::string refused;
  korva::HostSettings settings = korva::ReadHostSettings(refused);
  if (!refused.empty()) {
    std::fprintf(stderr, "%s\n", refused.c_str());
    return 2;
  }
  std::string name = argv[0];
  name = name.substr(name.find_last_of('/') + 1);
  if (name.rfind("korvamci", 0) == 0) {
    const korva::KorvaMciArguments arguments = korva::ParseKorvaMciArguments(argc, argv);
    const korva::Host host(std::move(settings), volume);
    std::string complaint;
    const int code = korva::RunOnTerminal(
        "korvamci", korva::PipeDialect::kKorvaMci, [&](korva::Console& console) {
          return korva::RunKorvaMci(console, host, arguments, &complaint);
        });
    if (!complaint.empty()) std::fprintf(stderr, "korvamci: %s\n", complaint.c_str());
    return code;
  }
  return korva::KorvaMain(std::vector<std::string>(argv + 1, argv + argc), std::move(settings),
                          volume);
}
