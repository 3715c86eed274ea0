// The JAM writer against an independent reader: tests/e2e/read_jam.js reads
// the base with the npm package fidonet-jam. Skipped when node or the
// package (npm install in tests/e2e) is missing.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "msgbase/jam.h"
#include "msgbase_support.h"
#include "platform/host/clock.h"

namespace korva {
namespace {

using msgbase_testing::TempDir;

// Writes a two-message JAM base through JamBase, closes it, then has a Node script read it back
// and looks for fixed fragments in what the script prints. RunCommand starts both child processes:
// a probe for node, whose failure skips the test, and then the reader itself. The base lives in a
// temporary directory, and a fixed clock keeps the creation date the same on each run.
std::filesystem::path E2eDirectory() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "e2e";
}

// Collects the command's standard output until end of file. The status is -1 when the pipe can't
// be opened, otherwise what pclose returns: 0 for a clean exit, nonzero for a failure. Standard
// error is captured only if the command redirects it.
std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

TEST(JamIndependentReader, FidonetJamReadsOurBase) {
  auto e2e = E2eDirectory();
  int status = 0;
  RunCommand("node --version >/dev/null 2>&1", status);
  if (status != 0) GTEST_SKIP() << "node is not installed";
  if (!std::filesystem::exists(e2e / "node_modules" / "fidonet-jam")) {
    GTEST_SKIP() << "run npm install in " << e2e.string();
  }

  TempDir dir;
  Host host;
  host.sharing.share_present = true;
  // This moment comes back as dateCreated 825595200 in the expected output.
  host.settings.fixed_now = DateTime{1996, 2, 29, 12, 0, 0};
  JamBase jam{host};
  jam.Create(dir / "GENERAL");
  auto text = [](std::string_view t) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
  };
  OutgoingMessage first;
  first.written = 800'000'000;
  first.attributes = message_attribute::kLocalArea;
  first.from = "Sysop";
  first.to = "All Users";
  first.subject = "Welcome";
  // The text is 12 bytes, 6 for each line, which is the txtLen expected below. The reader prints
  // 0x84 as a two-byte UTF-8 character, so the printed text is longer than the stored one.
  first.text = text("Hello\rW\x84rld\r");  // CP437 a-umlaut
  jam.Append(first);

  OutgoingMessage second;
  second.written = 825'595'200;
  second.attributes = message_attribute::kNetmail | message_attribute::kPrivate;
  second.orig = {2, 100, 5, 0};
  second.dest = {2, 100, 6, 1};
  second.from = "Another Reader";
  // The second name comes back as the one kludge, under subfield number 2000.
  second.from_alias = "Second Name";
  second.to = "Sysop";
  second.subject = "Re: Welcome";
  second.text = text("Thanks\r");
  jam.Append(second);
  jam.Close();

  // Error output is merged in so that a failing script explains itself in the assertion message.
  std::string out = RunCommand(
      "node " + (e2e / "read_jam.js").string() + " " + (dir / "GENERAL") + " 2>&1", status);
  ASSERT_EQ(status, 0) << out;
  if (std::getenv("KORVA_SHOW_READER")) std::cout << out;
  for (
      const char* expected : {
          R"("count":2)",
          R"("signature":"JAM\u0000")",
          R"("baseMsgNum":1,"activeMsgs":2,"modCounter":2,"dateCreated":825595200)",
          R"({"number":1,"from":"Sysop","to":"All Users","subject":"Welcome","text":"Hello\rWärld\r","dateWritten":800000000,"attribute":8388608,"origAddr":null,"toAddr":null,"kludges":[],"subfields":[2,3,6],"signature":"JAM\u0000","txtLen":12,"toCrcMatches":true})",
          R"({"number":2,"from":"Another Reader","to":"Sysop","subject":"Re: Welcome","text":"Thanks\r","dateWritten":825595200,"attribute":33554436,"origAddr":"2:100/5.0","toAddr":"2:100/6.1","kludges":["Second Name"],"subfields":[0,1,2,3,6,2000],"signature":"JAM\u0000","txtLen":7,"toCrcMatches":true})",
      }) {
    // Each fragment is searched for on its own, so the order of the fragments is not checked, but
    // the fields within one must match exactly.
    EXPECT_NE(out.find(expected), std::string::npos) << "missing " << expected << "\nin " << out;
  }
}

}  // namespace
}  // namespace korva
