// korvamci's pass over a directory of display files with arbitrary contents
// and a few awkward names: every matching file is converted and its original
// kept in a backup; nothing else in the directory changes.
//
// With bit 5, a dry run: nothing at all changes. With bit 6, the files are
// converted --into a directory beside them: the originals stay as they were.
// For every file, the check of its codes and warnings agrees with the
// translation on the converted size.
//
// Input: a selector byte (bits 0-2: the file specification; bit 3: a short
// SCHEME.DAT; bit 4: no SCHEME.DAT at all; bit 5: --dry-run; bit 6: --into
// OUT), a byte choosing which of the
// candidate names get a file, 231 bytes of SCHEME.DAT, then the files'
// contents one after another, each a 16-bit length and its bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "displaycode/display_check.h"
#include "displaycode/korvamci.h"
#include "displaycode/scheme.h"
#include "displaycode/translate.h"
#include "fuzz_support.h"
#include "platform/host/dirsearch.h"
#include "platform/host/error.h"
#include "platform/host/text.h"
#include "platform/terminal/keyboard.h"

namespace {

using korva::fuzz::Check;

// Names that meet the awkward cases: a shared base name, no extension, one
// that already ends in .BAK, a long name, names differing only in case.
constexpr const char* kNames[] = {"NEWS.ANS",    "NEWS.ASC",         "NEWS", "OLD.BAK", "news.txt",
                                  "WELCOME.ANS", "LONGFILENAME.TXT", "A.B.C"};
constexpr const char* kSpecs[] = {"*.*",   "*",     "NEWS.*",   "*.AN?",
                                  "?EWS*", "*.BAK", "news.asc", "NOMATCH.*"};

// The backup names: .BAK, .BK1 to .BK9, .B10 to .B99.
bool IsBackup(const std::string& name) {
  const std::string ext = korva::UpperCase(korva::FileExtension(name));
  if (ext == ".BAK") return true;
  if (ext.size() != 4 || ext[1] != 'B') return false;
  const bool bk = ext[2] == 'K' && ext[3] >= '1' && ext[3] <= '9';
  const bool bnn = ext[2] >= '1' && ext[2] <= '9' && ext[3] >= '0' && ext[3] <= '9';
  return bk || bnn;
}

const std::string& Directory() {
  static const std::string directory = [] {
    std::string d = korva::fuzz::MakeScratchDirectory();
    Check(::chdir(d.c_str()) == 0, "entering the scratch directory");
    return d;
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  const std::string& directory = Directory();
  fuzz::EmptyDirectory(directory);
  fuzz::Input input(data, size);
  const std::uint8_t selector = input.Byte();
  const std::uint8_t present = input.Byte();
  const std::string scheme_bytes = input.Take(ColourScheme::kSize);
  const std::string spec = kSpecs[selector & 7];
  const bool short_scheme = (selector & 8) != 0 || scheme_bytes.size() < ColourScheme::kSize;
  const bool no_scheme = (selector & 16) != 0;
  if (!no_scheme) {
    fuzz::WriteHostFile("SCHEME.DAT", short_scheme ? scheme_bytes.substr(0, 100) : scheme_bytes);
  }
  std::map<std::string, std::string> before;  // name on disk: content
  for (std::size_t k = 0; k < std::size(kNames); ++k) {
    if ((present & (1u << k)) == 0) continue;
    std::string content = input.Take(input.Word());
    fuzz::WriteHostFile(kNames[k], content);
    before[kNames[k]] = content;
  }

  const bool dry_run = (selector & 32) != 0;
  const bool into = (selector & 64) != 0;
  if (into) std::filesystem::create_directory("OUT");

  ScriptedKeyboard keys;
  Console console(keys, nullptr, PipeDialect::kKorvaMci);
  const Host host;
  KorvaMciArguments arguments;
  arguments.file_specs = {spec};
  arguments.dry_run = dry_run;
  if (into) arguments.into = "OUT";
  int error = 0;
  int code = -1;
  try {
    code = RunKorvaMci(console, host, arguments);
  } catch (const RuntimeError& e) {
    error = e.code();
  }

  std::map<std::string, std::string> after;
  std::map<std::string, std::string> written;  // in OUT
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename() == "OUT") continue;
    after[entry.path().filename().string()] = fuzz::ReadHostFile(entry.path().string());
  }
  if (into) {
    for (const auto& entry : std::filesystem::directory_iterator(directory + "/OUT")) {
      written[entry.path().filename().string()] = fuzz::ReadHostFile(entry.path().string());
    }
  }
  if (no_scheme || short_scheme) {
    // The syntax text (no scheme) or error 100 (a short one), with no file touched.
    Check(error == (no_scheme ? 0 : 100), "no scheme: the syntax; a short scheme: error 100");
    Check(!no_scheme || code == 1, "no scheme for a file specification: exit code 1");
    for (const auto& [name, content] : before) {
      Check(after.count(name) == 1 && after[name] == content, "no file is touched");
    }
    Check(after.size() == before.size() + (no_scheme ? 0 : 1), "no file is made");
    return 0;
  }
  Check(error == 0, "a run with a whole scheme and ordinary files succeeds");
  bool any = MatchesDosWildcard(spec, "SCHEME.DAT");  // shown, and left as it is
  for (const auto& [name, content] : before) {
    any = any || (MatchesDosWildcard(spec, name) && UpperCase(FileExtension(name)) != ".BAK");
  }
  Check(code == (any ? 0 : 1), "exit code 0, or 1 when no file matches the pattern");

  ColourScheme scheme;
  scheme.CopyBytes(0, reinterpret_cast<const std::uint8_t*>(scheme_bytes.data()), scheme.size());
  for (const auto& [name, content] : before) {
    Check(
        CheckDisplayFile(content).converted_size == TranslateDisplayBuffer(content, scheme).size(),
        "the check and the translation agree on the converted size");
  }
  if (dry_run || into) {
    auto expected = before;
    expected["SCHEME.DAT"] = scheme_bytes;
    Check(after == expected, "a dry run, or one into another directory, changes no file here");
    if (dry_run) Check(written.empty(), "a dry run writes nothing");
    for (const auto& [name, content] : written) {
      Check(before.count(name) == 1 && MatchesDosWildcard(spec, name) &&
                content == TranslateDisplayBuffer(before[name], scheme),
            "each file written into OUT is a matching file, converted");
    }
    return 0;
  }
  for (const auto& [name, content] : before) {
    const bool converted =
        MatchesDosWildcard(spec, name) && UpperCase(FileExtension(name)) != ".BAK";
    Check(after.count(name) == 1, "every file is still there");
    if (!converted) {
      // No name of the list is another one's backup name.
      Check(after[name] == content, "a file the file pattern does not take is left alone");
      continue;
    }
    Check(after[name] == TranslateDisplayBuffer(content, scheme), "the file is converted");
    bool kept = false;
    for (const auto& [backup, saved] : after) {
      kept = kept ||
             (IsBackup(backup) && before.count(backup) == 0 &&
              UpperCase(FileBaseName(backup)) == UpperCase(FileBaseName(name)) && saved == content);
    }
    Check(kept, "the file's original is kept in a new backup of its base name");
  }
  Check(after["SCHEME.DAT"] == scheme_bytes, "the scheme is only read");
  for (const auto& [name, content] : after) {
    Check(before.count(name) == 1 || name == "SCHEME.DAT" || IsBackup(name),
          "no file but the backups is made, and no scratch file is left");
  }
  return 0;
}
