#include "common/process_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "common/fake_process_runner.h"
#include "common/test_files.h"

namespace tarnel {
namespace {

using namespace std::chrono_literals;

ProcessCommand program(std::string name, std::vector<std::string> args = {}) {
  ProcessCommand c;
  c.program = std::move(name);
  c.args = std::move(args);
  return c;
}

ProcessCommand sh(std::string script, std::vector<std::string> args = {}) {
  auto c = program("sh", {"-c", std::move(script), "sh"});
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.time_limit = 20s;
  return c;
}

Result<ProcessOutput> run(const ProcessCommand& c) { return make_posix_process_runner()->run(c); }

TEST(ProcessRunner, ExitCodesAndSignals) {
  struct Case {
    std::string script;
    std::optional<int> code;
    int signal;
    std::string described;
  };
  for (const auto& c : std::vector<Case>{{"exit 0", 0, 0, "exit code 0"},
                                         {"exit 3", 3, 0, "exit code 3"},
                                         {"kill -9 $$", std::nullopt, 9, "signal 9"}}) {
    auto r = run(sh(c.script));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, c.code) << c.script;
    EXPECT_EQ(r->signal, c.signal) << c.script;
    EXPECT_EQ(r->success(), c.code == 0) << c.script;
    EXPECT_EQ(describe_exit(*r), c.described);
  }
}

TEST(ProcessRunner, BothStreamsAreReadTogetherAndCappedEach) {
  // Far beyond a pipe's buffer on both streams: read one after the other,
  // the program would stall on the second.
  auto c = sh("head -c 300000 /dev/zero; printf abc >&2; head -c 300000 /dev/zero >&2; printf end");
  c.output_cap = 1000;
  auto r = run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out.size(), 1000u);
  EXPECT_TRUE(r->out_truncated);
  EXPECT_EQ(r->err.substr(0, 3), "abc");
  EXPECT_EQ(r->err.size(), 1000u);
  EXPECT_TRUE(r->err_truncated);

  auto small = run(sh("printf 'one\\ntwo'; printf oops >&2"));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->out, "one\ntwo");
  EXPECT_EQ(small->err, "oops");
  EXPECT_FALSE(small->out_truncated);
}

bool gone_or_zombie(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && line.substr(close + 2, 1) == "Z";
}

TEST(ProcessRunner, ProgramThatNeverEndsIsKilledWithItsChildrenAtItsLimit) {
  testing::TempDir dir;
  auto pid_file = dir.path() / "child";
  // The child keeps the pipes open too: the limit must not wait for it.
  auto c = sh("sleep 100 & echo $! > \"$1\"; echo started; sleep 100", {pid_file.string()});
  c.time_limit = 300ms;
  auto started = std::chrono::steady_clock::now();
  auto r = run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(r->exit_code);
  EXPECT_EQ(r->out, "started\n");
  EXPECT_EQ(describe_exit(*r), "killed at its time limit");
  auto child = testing::slurp(pid_file);
  ASSERT_FALSE(child.empty());
  child.pop_back();
  // SIGKILL is delivered at once, but the child's end is seen a moment later.
  for (int i = 0; i < 200 && !gone_or_zombie(child); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(gone_or_zombie(child)) << child;
}

TEST(ProcessRunner, ExitCodeStandsWhenOnlyALeftoverChildHoldsThePipes) {
  testing::TempDir dir;
  auto pid_file = dir.path() / "child";
  // The limit only has to end before the leftover does: a runner that waited
  // for the pipes would reach it, however fast the machine (a 300 ms limit
  // was reached beside a full load before the shell had even exited).
  auto c = sh("sleep 1000 & echo $! > \"$1\"; exit 4", {pid_file.string()});
  c.time_limit = 30s;
  auto r = run(c);
  auto child = testing::slurp(pid_file);
  if (!child.empty()) ::kill(std::stoi(child), SIGKILL);  // the leftover ends with the test
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->exit_code, 4);
}

TEST(ProcessRunner, MissingProgramGivesTheStartError) {
  auto r = run(program("tarnel-no-such-program"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  auto d = make_posix_process_runner()->start_detached(program("tarnel-no-such-program"));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "No such file or directory (os error 2)");
}

TEST(ProcessRunner, ArgumentsEnvironmentFolderAndStdinArriveAsGiven) {
  testing::TempDir dir;
  auto c = sh("for a; do printf '[%s]' \"$a\"; done; printf '|%s|%s|' \"$TARNEL_X\" \"$HOME\"; pwd; cat",
              {"-n", "a b", "say \"hi\" 'there'", "", "--", "x\\y"});
  c.raw_argument = "/C start \"\" x";
  c.env = {{"TARNEL_X", "va lue"}, {"HOME", "/elsewhere"}};
  c.cwd = dir.path();
  auto r = run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "[-n][a b][say \"hi\" 'there'][][--][x\\y][/C start \"\" x]|va lue|/elsewhere|" +
                        std::filesystem::canonical(dir.path()).string() + "\n");
}

// The file the program reads is the one we opened, whatever its name became
// since; the descriptors come as 3, 4 in the order given, and nothing else
// of ours comes with them (no copy made on the way).
TEST(ProcessRunner, InheritedDescriptorsReachTheProgramAsNumbered) {
  testing::TempDir dir;
  testing::put(dir.path() / "first", "one");
  testing::put(dir.path() / "second", "two");
  int first = ::open((dir.path() / "first").c_str(), O_RDONLY | O_CLOEXEC);
  int second = ::open((dir.path() / "second").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  std::filesystem::remove(dir.path() / "first");
  testing::put(dir.path() / "first", "swapped");
  for (auto order : {std::vector<int>{first, second}, std::vector<int>{second, first}}) {
    // The texts, then every descriptor of the shell that reaches the folder.
    auto c = sh("for a; do cat \"$a\"; echo; done; for f in /proc/$$/fd/*; do "
                "case $(readlink \"$f\") in \"$0\"/*) echo \"${f##*/}\";; esac; done",
                {inherited_fd_path(0), inherited_fd_path(1)});
    c.args[2] = dir.path().string();  // $0
    c.inherited_fds = order;
    auto r = run(c);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->out, order[0] == first ? "one\ntwo\n3\n4\n" : "two\none\n3\n4\n");
  }
  ::close(first);
  ::close(second);
}

// The C runtime's reading of a command line, to check the quoting against.
std::vector<std::string> parse_windows_arguments(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return out;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // 2n backslashes and a quote: n backslashes and a toggle;
        // 2n + 1: n backslashes and a literal quote.
        arg.append(slashes / 2, '\\');
        if (slashes % 2) arg.push_back('"');
        else quoted = !quoted;
        ++i;
      } else {
        arg.append(slashes, '\\');
        if (i < line.size() && slashes == 0) arg.push_back(line[i++]);
      }
    }
    out.push_back(arg);
  }
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string arg, quoted;
  };
  for (const auto& c : std::vector<Case>{{"wlan", "wlan"},
                                         {"name=Home", "name=Home"},
                                         {"name=My Home", "\"name=My Home\""},
                                         {"", "\"\""},
                                         {"-x", "-x"},
                                         {"a\"b", "\"a\\\"b\""},
                                         {"C:\\dir\\", "C:\\dir\\"},
                                         {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
                                         {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
                                         {"tab\there", "\"tab\there\""}}) {
    EXPECT_EQ(windows_quote_argument(c.arg), c.quoted) << c.arg;
    EXPECT_EQ(parse_windows_arguments(c.quoted), std::vector<std::string>{c.arg}) << c.quoted;
  }
}

TEST(WindowsCommandLine, ArgumentsRoundTripAndTheRawTailIsVerbatim) {
  auto c = program("C:\\Windows\\System32\\netsh.exe",
                   {"wlan", "connect", "name=Kafe \"Satu\" \\", "ssid=Kafe \"Satu\" \\", "-dash"});
  auto line = windows_command_line(c);
  std::vector<std::string> expected{c.program};
  expected.insert(expected.end(), c.args.begin(), c.args.end());
  EXPECT_EQ(parse_windows_arguments(line), expected) << line;

  auto cmd = program("cmd");
  cmd.raw_argument = "/C chcp 65001 >nul & netsh wlan show interfaces";
  EXPECT_EQ(windows_command_line(cmd), "cmd /C chcp 65001 >nul & netsh wlan show interfaces");
}

TEST(FakeProcessRunner, QueuedRepliesComeFirstAndUnknownProgramsCannotStart) {
  FakeProcessRunner fake;
  fake.on("netsh", FakeProcessRunner::exits(0, "always"));
  fake.once("netsh", FakeProcessRunner::exits(1, "first"));
  EXPECT_EQ(fake.run(program("netsh"))->out, "first");
  EXPECT_EQ(fake.run(program("netsh"))->out, "always");
  EXPECT_FALSE(fake.run(program("other")));
  EXPECT_EQ(fake.commands().size(), 3u);
}

}  // namespace
}  // namespace tarnel
