/*
 * Runs the clock commands by name through the page caller, against a simulated clock app with one
 * timer, and compares the reply texts. The cases share that one timer, so their order matters.
 */
#include "app/clock_commands.h"

#include <gtest/gtest.h>

#include "app/test_page_call.h"
#include "platform/sim/sim_world.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::app {
namespace {

using nlohmann::json;

struct ClockCommands : ::testing::Test {
  ClockCommands() {
    app.add_window("main");
    app.state().manage(runtime);
    sim->add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true});
    app.state().manage(std::make_shared<platform::Platform>(sim->platform()));
    sim->start_clock_app()->add_timer({"Timer 1", 300, 299, true});
  }
  // Pending jobs are finished here, while the app and the simulated world still exist; members are
  // destroyed only after this body.
  ~ClockCommands() override { runtime->drain(); }


  shell::fake::FakeApp app;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(1, 2);
  std::shared_ptr<platform::sim::SimWorld> sim = std::make_shared<platform::sim::SimWorld>();
  testing::PageCaller call{app, runtime};
};

TEST_F(ClockCommands, ArgumentsAndReplies) {
  struct Case {
    const char* command;
    json args;
    bool ok;
    std::string reply;
  } cases[] = {
      {"clock_timer_toggle", json::object(), false,
       R"("invalid args `wantRunning` for command `clock_timer_toggle`: command clock_timer_toggle missing required key wantRunning")"},
      {"clock_timer_toggle", json{{"remaining", -1}, {"wantRunning", false}}, false,
       R"("invalid args `remaining` for command `clock_timer_toggle`: invalid value: integer `-1`, expected u32")"},
      {"clock_timer_toggle", json{{"remaining", 299}, {"wantRunning", true}}, true, R"("Status Clock sudah sesuai")"},
      {"clock_timer_toggle", json{{"remaining", nullptr}, {"wantRunning", false}}, true, R"("Pause")"},
      {"clock_timer_cancel", json::object(), true, R"("Reset")"},
  };
  // The failing cases leave the timer alone. Then it is already running, so asking for running
  // changes nothing; asking for not running pauses it; cancel resets it.
  for (auto& c : cases) {
    auto [ok, reply] = call(c.command, c.args);
    EXPECT_EQ(ok, c.ok) << c.args;
    EXPECT_EQ(reply, c.reply) << c.args;
  }
  // Reads the state the cases left behind: the reset took the timer from 299 back to its full 300
  // seconds, not running.
  auto [ok, dump] = call("clock_dump", json::object());
  ASSERT_TRUE(ok);
  auto lines = json::parse(dump);
  EXPECT_EQ(lines[0], "state=visible");
  EXPECT_EQ(lines[4], "parsed=[300]");
  EXPECT_EQ(lines[5], "running=[Some(false)]");
}

}  // namespace
}  // namespace tarnel::app
