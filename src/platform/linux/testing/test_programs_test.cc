// The programs the tests start end with the test, also when it dies without
// unwinding (a crash, or its runner's time limit): this test program runs
// itself again as such a test, which starts an X display with its window
// manager and a private bus, says their pids and is killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/process_runner.h"
#include "common/test_process.h"
#include "platform/linux/testing/test_bus.h"
#include "platform/linux/testing/test_desktop.h"

namespace tarnel::platform::linux_desktop {
namespace {

constexpr const char* kDyingTest = "TestPrograms.DISABLED_DiesHoldingADisplayAndABus";

// Gone, or a zombie no one has reaped yet (a container's first process may
// never reap): either way it no longer runs.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Run only by the test below, in a process of its own.
TEST(TestPrograms, DISABLED_DiesHoldingADisplayAndABus) {
  testing::TestDesktop desktop;
  PrivateBus bus;
  ASSERT_TRUE(desktop.managed()) << desktop.manager_log();
  ASSERT_TRUE(bus.ready());
  std::printf("pids");
  for (auto& p : std::filesystem::directory_iterator("/proc")) {
    auto name = p.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(p.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // Field 4, after the command in parentheses: the parent.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    // A server or window manager that lost a race at its start and was
    // started again has ended already: only the ones that run are listed.
    if (parent == getpid() && state != "Z") std::printf(" %s", name.c_str());
  }
  std::printf("\n");
  std::fflush(stdout);
  raise(SIGKILL);
}

TEST(TestPrograms, EndWithATestThatIsKilled) {
  ProcessCommand cmd;
  cmd.program = std::filesystem::read_symlink("/proc/self/exe").string();
  cmd.args = {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + kDyingTest};
  cmd.time_limit = std::chrono::minutes(2);
  auto run = make_posix_process_runner()->run(cmd);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->signal, SIGKILL) << run->out << run->err;
  auto at = run->out.find("pids");
  ASSERT_NE(at, std::string::npos) << run->out;
  std::istringstream line(run->out.substr(at + 4));
  std::vector<pid_t> pids;
  for (pid_t pid; line >> pid;) pids.push_back(pid);
  // Xvfb, openbox and dbus-daemon.
  EXPECT_EQ(pids.size(), 3u) << run->out;
  for (pid_t pid : pids) EXPECT_TRUE(wait_until([&] { return ended(pid); })) << "pid " << pid << " still runs";
}

// A program that ignores being told to end, or never ends by itself, does
// not hold the test: it is killed with what it started, and the test goes on.
TEST(TestPrograms, OnesThatDoNotEndAreEndedWithinALimit) {
  testing::TestDesktop d(false);
  ASSERT_FALSE(d.display().empty());
  std::string said = d.dir() + "/said";
  // It says the pid of what it started once it ignores the signal.
  pid_t deaf = d.start({"sh", "-c", "trap '' TERM; sleep 600 & echo $!; wait"}, said);
  pid_t started = 0;
  ASSERT_TRUE(wait_until([&] {
    std::ifstream in(said);
    return static_cast<bool>(in >> started);
  }));
  d.end(deaf);
  EXPECT_TRUE(ended(deaf));
  EXPECT_TRUE(wait_until([&] { return ended(started); })) << "what it started still runs";

  EXPECT_EQ(d.run({"sleep", "600"}, std::chrono::milliseconds(100)), -1);
}

// A display lock that another test holds throughout holds the next one only
// for a while.
TEST(TestPrograms, AHeldDisplayLockIsWaitedForWithinALimit) {
  tarnel::testing::DisplayStartLock first;
  if (!first.held()) GTEST_SKIP() << "other tests held the display lock throughout";
  tarnel::testing::DisplayStartLock second(std::chrono::milliseconds(100));
  EXPECT_FALSE(second.held());
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
