/*
 * Checks how program outcomes become messages and how PowerShell commands are built, with a fake
 * runner in place of real programs. Each test that runs something queues replies by program name,
 * makes the call, and compares the answer or the command the fake recorded. The encoding, path and
 * error-cleaning helpers are called directly.
 */
#include "files/hidden_runs.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/fake_process_runner.h"

namespace tarnel::files {
namespace {

// Builds the expected error with the same message functions as the code under test, so whole
// FileStatus values can be compared.
std::unexpected<FileMessage> file_error_with(const char* key, const char* name, const char* value) {
  return std::unexpected(add_message_var_str(new_file_message(key), name, value));
}

// The cases follow the order of the decisions: success despite noise on standard error, the last
// non-blank error line with its "\r" and spaces trimmed, the bare exit code, a code with its
// highest bit set, and a program that never started.
TEST(HiddenRuns, OutcomeOfAProgram) {
  FakeProcessRunner runner;
  struct Case {
    FakeProcessRunner::Reply reply;
    FileStatus want;
  } cases[] = {
      {FakeProcessRunner::exits(0, "out", "noise"), {}},
      {FakeProcessRunner::exits(1, "", "first\r\n  Gagal: akses ditolak  \r\n\r\n  \n"),
       detail_error("Gagal: akses ditolak")},
      {FakeProcessRunner::exits(2), file_error_with("fileErr.cmdFailed", "status", "exit code: 2")},
      {FakeProcessRunner::exits(int32_t(0x80070005)),
       file_error_with("fileErr.cmdFailed", "status", "exit code: 0x80070005")},
      {FakeProcessRunner::cannot_start("No such file or directory (os error 2)"),
       detail_error("No such file or directory (os error 2)")},
  };
  for (auto& c : cases) {
    runner.once("tool", c.reply);
    ProcessCommand command;
    command.program = "tool";
    EXPECT_EQ(run_hidden_command(runner, command), c.want);
  }
  // Every run has a time limit.
  EXPECT_TRUE(runner.commands().back().time_limit.has_value());
}

TEST(HiddenRuns, EncodedCommandIsUtf16LeBase64) {
  // "a€😀": a BMP character beyond Latin-1 and a surrogate pair.
  auto text = powershell_encoded_command("a\xE2\x82\xAC\xF0\x9F\x98\x80");
  auto bytes = base64_decode(text).value();
  // U+1F600 is the pair D83D DE00, so its bytes are 3D D8 00 DE; the euro sign U+20AC gives AC 20.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));
  // Fixed texts check the encoder without relying on base64_decode; the four bytes of "ab" also
  // cover the padding.
  EXPECT_EQ(text, "YQCsID3YAN4=");
  EXPECT_EQ(powershell_encoded_command("ab"), "YQBiAA==");
}

TEST(HiddenRuns, FileActionScriptGetsPathsInTheEnvironment) {
  FakeProcessRunner runner;
  runner.on("powershell.exe", FakeProcessRunner::exits(0));
  // Quotes, spaces, backslashes and non-ASCII letters must reach the variable unchanged, since
  // nothing escapes them on the way.
  std::vector<std::string> paths{"C:\\a b\\\"q\".txt", "D:\\ünï\\c.txt"};
  ASSERT_TRUE(run_powershell_file_action(runner, "Write-Output 1", paths, std::pair<std::string, std::string>{"TARNEL_MODE", "cut"}));
  auto cmd = runner.commands().at(0);
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-STA", "-ExecutionPolicy", "Bypass",
                                                "-EncodedCommand", powershell_encoded_command("Write-Output 1")}));
  EXPECT_EQ(cmd.env, (std::vector<std::pair<std::string, std::string>>{
                         {"TARNEL_PATHS", "C:\\a b\\\"q\".txt\nD:\\ünï\\c.txt"}, {"TARNEL_MODE", "cut"}}));
}

// Each reply takes away one more source of text: clean output, then standard error with records in
// it, then standard output alone, then only the exit code.
TEST(HiddenRuns, ConvertRunnerTexts) {
  FakeProcessRunner runner;
  runner.once("powershell.exe", FakeProcessRunner::exits(0, "  C:\\Users\\me  \r\n"));
  EXPECT_EQ(run_powershell_convert(runner, "s", {}).value(), "C:\\Users\\me");
  runner.once("powershell.exe",
              FakeProcessRunner::exits(1, "", "#< CLIXML\r\n<Objs Version=\"1.1\">x</Objs>\r\n Pesan satu \r\nPesan dua\r\n"));
  EXPECT_EQ(run_powershell_convert(runner, "s", {}).error(), "Pesan satu Pesan dua");
  runner.once("powershell.exe", FakeProcessRunner::exits(3, "dari stdout", ""));
  EXPECT_EQ(run_powershell_convert(runner, "s", {}).error(), "dari stdout");
  runner.once("powershell.exe", FakeProcessRunner::exits(3));
  EXPECT_EQ(run_powershell_convert(runner, "s", {}).error(), "PowerShell berhenti dengan kode 3");
  // No reply is queued for this call, and the fake then answers as if the program could not be
  // found.
  EXPECT_EQ(run_powershell_convert(runner, "s", {}).error(),
            "PowerShell gagal dijalankan: No such file or directory (os error 2)");
  // A bare "<Objs" is dropped as well, and the blank line adds no second space.
  EXPECT_EQ(clean_powershell_stderr("  a \n\n#<x\n<Objs\n b\n"), "a b");
}

TEST(HiddenRuns, PathArgumentsNeverReadAsOptions) {
  EXPECT_EQ(path_argument("-rf"), "./-rf");
  EXPECT_EQ(path_argument("@list"), "./@list");
  EXPECT_EQ(path_argument("/abs/-x"), "/abs/-x");
  EXPECT_EQ(path_argument("plain"), "plain");
}

}  // namespace
}  // namespace tarnel::files
