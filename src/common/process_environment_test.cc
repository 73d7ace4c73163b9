/*
 * Exercises the one-time environment step, the later replacement of a single variable and what a
 * started program inherits. The first two tests run in the test process itself, where a successful
 * step would mark the environment as set for good. The last one makes a real step in a child
 * process, then runs `env` through the real runner and reads back what it was given.
 */
#include "common/process_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "common/process_runner.h"

namespace tarnel {
namespace {

constexpr const char* kTuning = "glibc.malloc.arena_max=2";

TEST(ProcessEnvironment, NothingChangesWhileAnotherThreadRuns) {
  size_t at_start = running_threads();
  std::promise<void> release;
  std::thread beside([wait = release.get_future()]() mutable { wait.wait(); });
  // The extra thread stays blocked, so this call waits out its 500 ms allowance for leaving
  // threads and then refuses, before any copy of the environment is kept.
  auto applied = apply_process_environment({{"TARNEL_TEST_BESIDE_A_THREAD", "1"}}, at_start);
  // The thread is released and joined before the assertions: a fatal one returns from the test,
  // and destroying a joinable std::thread terminates the process.
  release.set_value();
  beside.join();
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().find("before any thread of ours starts"), std::string::npos) << applied.error();
  EXPECT_EQ(std::getenv("TARNEL_TEST_BESIDE_A_THREAD"), nullptr);
}

// A bus hidden from the toolkit and shown later: a variable that is set is
// replaced, beside a thread that reads it; one that is not is left unset.
TEST(ProcessEnvironment, OnlyAVariableThatIsSetIsReplacedLater) {
  setenv("TARNEL_TEST_HIDDEN_BUS", "disabled:", 1);
  unsetenv("TARNEL_TEST_NEVER_SET");
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      const char* v = std::getenv("TARNEL_TEST_HIDDEN_BUS");
      // The reader may see the old text or the new one, whole; a null or mixed value aborts.
      if (!v || (std::string(v) != "disabled:" && std::string(v) != "unix:path=/run/bus")) std::abort();
    }
  });
  EXPECT_TRUE(replace_process_variable("TARNEL_TEST_HIDDEN_BUS", "unix:path=/run/bus"));
  stop = true;
  reader.join();
  EXPECT_STREQ(std::getenv("TARNEL_TEST_HIDDEN_BUS"), "unix:path=/run/bus");
  auto unset = replace_process_variable("TARNEL_TEST_NEVER_SET", "x");
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error(), "only a variable that is set is replaced: TARNEL_TEST_NEVER_SET is not");
  EXPECT_EQ(std::getenv("TARNEL_TEST_NEVER_SET"), nullptr);
  // A name holding `=` is refused before the lookup, whether or not it is set.
  EXPECT_FALSE(replace_process_variable("A=B", "x"));
  unsetenv("TARNEL_TEST_HIDDEN_BUS");
}

// Each in a child process of its own: the step is made once per process.
TEST(ProcessEnvironment, OneStepForUsAndTheEnvironmentAsItCameForOurPrograms) {
  // Passes only if the child exits with code 0. Settings with a third value of true are
  // `unless_set`: TARNEL_TEST_USERS_OWN keeps "theirs", while TARNEL_TEST_NEW becomes "ours" for
  // this process and stays out of the output of `env`.
  EXPECT_EXIT(
      {
        auto check = [](bool ok, const char* what) {
          // An assertion failing in the child would not count in the parent, so a failed check
          // prints its name and exits with 1.
          if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            std::_Exit(1);
          }
        };
        unsetenv("GLIBC_TUNABLES");
        setenv("TARNEL_TEST_USERS_OWN", "theirs", 1);
        // What a launcher hands us for our first window.
        setenv("DESKTOP_STARTUP_ID", "launcher-1234_TIME5678", 1);
        setenv("XDG_ACTIVATION_TOKEN", "token-1234", 1);
        auto applied = apply_process_environment({{"GLIBC_TUNABLES", kTuning},
                                                  {"TARNEL_TEST_USERS_OWN", "ours", true},
                                                  {"TARNEL_TEST_NEW", "ours", true}},
                                                 running_threads());
        check(bool(applied), "the step");
        check(std::getenv("GLIBC_TUNABLES") == std::string(kTuning), "our own tuning");
        check(std::getenv("TARNEL_TEST_USERS_OWN") == std::string("theirs"), "the user's own value kept");
        check(std::getenv("TARNEL_TEST_NEW") == std::string("ours"), "a value the user did not set");
        check(!apply_process_environment({{"TARNEL_TEST_LATE", "1"}}, running_threads()), "a second step refused");
        check(std::getenv("TARNEL_TEST_LATE") == nullptr, "nothing of the second step");

        ProcessCommand env;
        env.program = "env";
        env.time_limit = std::chrono::seconds(20);
        auto out = make_posix_process_runner()->run(env);
        check(out && out->success(), "running env");
        check(out->out.find("GLIBC_TUNABLES") == std::string::npos, "no tuning for the programs we run");
        check(out->out.find("TARNEL_TEST_NEW") == std::string::npos, "none of our settings for them");
        check(out->out.find("TARNEL_TEST_USERS_OWN=theirs\n") != std::string::npos, "the user's own for them");
        check(out->out.find("DESKTOP_STARTUP_ID") == std::string::npos, "no start-up id of ours for them");
        check(out->out.find("XDG_ACTIVATION_TOKEN") == std::string::npos, "no activation token of ours for them");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnel
