/*
 * Runs the simulated Word with the same kind of PowerShell command line the program would build,
 * and checks what comes back. One SimWord lives through the whole first test: absent, then
 * installed, then already running for the user, so the order of the steps matters and the recorded
 * calls add up. A fake process runner stands behind it for scripts that are not Word's. The second
 * test checks that the same switches can be set from a scenario's JSON, and that a wrong value
 * type is refused.
 */
#include "platform/sim/sim_word.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/fake_process_runner.h"
#include "common/test_files.h"
#include "common/utf16.h"
#include "platform/sim/sim_world.h"
#include "platform/word_script.h"

namespace tarnel::platform::sim {
namespace {

namespace fs = std::filesystem;
using tarnel::testing::put;
using tarnel::testing::slurp;
using tarnel::testing::TempDir;

// The script travels only in encoded form in the arguments, while both paths and the format go
// through the environment. Paths with spaces or quotes therefore need no escaping inside the
// script text.
ProcessCommand script_run(std::string_view script, const fs::path& in, const fs::path& out, const char* format) {
  std::vector<uint8_t> bytes;
  // PowerShell's -EncodedCommand expects base64 over UTF-16LE, so the low byte of each unit goes
  // first: "G" (U+0047) becomes 47 00.
  for (char16_t u : utf8_to_utf16(std::string(script))) bytes.push_back(uint8_t(u)), bytes.push_back(uint8_t(u >> 8));
  ProcessCommand c;
  c.program = "powershell.exe";
  c.args = {"-NoProfile", "-NonInteractive", "-STA", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
            base64_encode(bytes)};
  c.env = {{"CV_IN", in.string()}, {"CV_OUT", out.string()}, {"CV_FMT", format}};
  return c;
}

TEST(SimWord, AnswersItsScriptAsWordWould) {
  TempDir dir;
  auto next = std::make_shared<FakeProcessRunner>();
  // The answer of the runner behind, told apart by its text: it must turn up in the last run and
  // in none of the Word runs.
  next->once("powershell.exe", FakeProcessRunner::exits(0, "other"));
  SimWord word(next);
  put(dir.path() / "a.docx", minimal_docx("halo"));

  // Not installed: the COM object cannot be made, nothing is written.
  auto missing = word.run(script_run(scripts::kWordConvert, dir.path() / "a.docx", dir.path() / "a.pdf", "17"));
  // A failing script ends with code 1 and names in square brackets the stage it had reached, so a
  // caller can tell a missing Word from a bad file.
  EXPECT_EQ(missing->exit_code, 1);
  EXPECT_TRUE(missing->err.starts_with("[menjalankan Word] Retrieving the COM class factory")) << missing->err;
  EXPECT_FALSE(fs::exists(dir.path() / "a.pdf"));

  // Installed: a Word of its own, started and quit; the PDF names the source.
  word.set_installed(true);
  auto pdf = word.run(script_run(scripts::kWordConvert, dir.path() / "a.docx", dir.path() / "a.pdf", "17"));
  EXPECT_TRUE(pdf->success());
  std::string bytes = slurp(dir.path() / "a.pdf");
  EXPECT_TRUE(bytes.starts_with("%PDF-1.7") && bytes.ends_with("%%EOF\n"));
  EXPECT_NE(bytes.find("(a.docx) Tj"), std::string::npos);
  // The whole list is compared, so the earlier run without Word must have left no call behind.
  EXPECT_EQ(word.calls(), (std::vector<std::string>{"start", "open " + (dir.path() / "a.docx").string(),
                                                    "save " + (dir.path() / "a.pdf").string() + " 17", "quit"}));

  // The user's Word is used and left running; a file it cannot read fails
  // at its stage.
  word.set_running(true);
  put(dir.path() / "notes.txt", "plain text, not a document");
  auto bad = word.run(script_run(scripts::kWordConvert, dir.path() / "notes.txt", dir.path() / "n.pdf", "17"));
  // Compared whole, including the line end \r\n, where the other messages are only checked by how
  // they start.
  EXPECT_EQ(bad->err, "[membuka file] Word experienced an error trying to open the file.\r\n");
  auto gone = word.run(script_run(scripts::kWordConvert, dir.path() / "gone.pdf", dir.path() / "g.docx", "16"));
  EXPECT_TRUE(gone->err.starts_with("[membuka file] Sorry, we couldn't find your file.")) << gone->err;
  EXPECT_TRUE(word.running());
  // The list ends with the failed open: no save was tried, and no quit was sent to the Word that
  // belongs to the user.
  EXPECT_EQ(word.calls().back(), "open " + (dir.path() / "gone.pdf").string());

  // Another script goes to the programs behind.
  auto other = word.run(script_run("Get-Date", dir.path(), dir.path(), "17"));
  EXPECT_EQ(other->out, "other");
}

TEST(SimWord, FromTheScenario) {
  using nlohmann::json;
  auto open = SimWorld::from_json(json::parse(R"({"word": {"running": true}})"));
  // ASSERT rather than EXPECT, because the next line dereferences the result and must not run on
  // an error.
  ASSERT_TRUE(open) << open.error();
  EXPECT_TRUE((*open)->word().running());
  auto bad = SimWorld::from_json(json::parse(R"({"word": {"installed": "yes"}})"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("scenario: ")) << bad.error();
}

}  // namespace
}  // namespace tarnel::platform::sim
