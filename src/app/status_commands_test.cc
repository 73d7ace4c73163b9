/*
 * Sends page calls through the router to simulated devices, simulated audio and a fake shell, then
 * compares the replies as JSON text. The fixture puts the runtime and the platform into the app's
 * managed state; the tests set up the simulated objects before a call and read them after it. Each
 * call drains the runtime, so blocking work has finished when an assertion looks at its effect.
 * Because the text itself is compared, key order and number format (0.0, not 0) count as well.
 */
#include <gtest/gtest.h>

#include "app/process_state.h"
#include "app/test_page_call.h"
#include "common/fake_process_runner.h"
#include "common/runtime.h"
#include "common/test_files.h"
#include "platform/sim/sim_world.h"
#include "shell/fake/fake_shell.h"
#include "status/status_state.h"

namespace tarnel::app {
namespace {

using nlohmann::json;
using platform::sim::SimDdcMonitor;

// Member order matters: devices refers into sim, and call binds app and copies the runtime
// pointer, so each must be declared after what it uses.
class StatusCommandsTest : public ::testing::Test {
 protected:
  StatusCommandsTest() {
    app.set_directory(shell::Directory::Data, temp.path() / "data");
    app.add_window("main");
    app.state().manage(runtime);
    // The platform sits in managed state as one shared object, which lets a test replace a part of
    // it, such as the process runner, after construction.
    app.state().manage(std::make_shared<platform::Platform>(sim->platform()));
    register_process_state(app);
  }
  // Waits for running work before the members are destroyed, since a task could otherwise outlive
  // the app, the simulation or the folder it uses.
  ~StatusCommandsTest() override { runtime->drain(); }

  tarnel::testing::TempDir temp;
  shell::fake::FakeApp app;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(1, 2);
  std::shared_ptr<platform::sim::SimWorld> sim = std::make_shared<platform::sim::SimWorld>();
  platform::sim::SimDevices& devices = sim->devices();
  // One page call from `main`: (ok, reply JSON).
  testing::PageCaller call{app, runtime};
};

TEST_F(StatusCommandsTest, RefusedArgumentsTouchNothing) {
  // A radio and a monitor are present so that an argument let through by mistake would have
  // something to act on and would show up in calls().
  devices.set_radios({{platform::RadioKind_WiFi, true}});
  devices.set_ddc({{SimDdcMonitor{"Dell", true, 0, 50, 100}}});
  // The levels 256 and -1 lie just outside the u8 range of 0 to 255, one on each side.
  struct Case {
    const char* command;
    json payload;
    std::string error;
  } cases[] = {
      {"system_radio_set", {{"kind", "WiFi"}, {"on", false}}, "Jenis radio tidak dikenal: WiFi"},
      {"system_radio_set", {{"kind", "wifi"}},
       "invalid args `on` for command `system_radio_set`: command system_radio_set missing required key on"},
      {"set_display_brightness", {{"level", 256}},
       "invalid args `level` for command `set_display_brightness`: invalid value: integer `256`, expected u8"},
      {"set_display_brightness", {{"level", -1}},
       "invalid args `level` for command `set_display_brightness`: invalid value: integer `-1`, expected u8"},
      {"system_volume_set", {{"level", 256}},
       "invalid args `level` for command `system_volume_set`: invalid value: integer `256`, expected u8"},
      {"system_volume_set", {{"level", -1}},
       "invalid args `level` for command `system_volume_set`: invalid value: integer `-1`, expected u8"},
      {"system_open_page", {{"page", "WiFi"}}, "Halaman tidak dikenal: WiFi"},
      {"wifi_connect", json::object(),
       "invalid args `ssid` for command `wifi_connect`: command wifi_connect missing required key ssid"},
      {"headset_battery", {{"name", "Buds"}},
       "invalid args `address` for command `headset_battery`: command headset_battery missing required key address"},
  };
  for (auto& c : cases) {
    auto [ok, text] = call(c.command, c.payload);
    EXPECT_FALSE(ok) << c.command;
    // The reply is JSON, so the expected message goes through dump() to gain its quotes and
    // escapes.
    EXPECT_EQ(text, json(c.error).dump()) << c.command;
  }
  EXPECT_TRUE(devices.calls().empty());
  EXPECT_TRUE(sim->audio().calls().empty());
}

TEST_F(StatusCommandsTest, RepliesThroughTheRouter) {
  devices.set_power({1, 8, 64});
  EXPECT_EQ(call("power_status").second, R"({"present":true,"percent":64,"charging":true,"plugged":true})");
  // The battery part repeats the power_status reply unchanged; both network rates are 0.0 here.
  EXPECT_EQ(call("system_status").second,
            R"({"battery":{"present":true,"percent":64,"charging":true,"plugged":true},"net":{"down":0.0,"up":0.0}})");
  // The monitor's range runs from 20 to 80. Level 200 fits a u8 but exceeds 100 percent, so it
  // ends at the top of the range, 80, and reading that back gives level 100.
  devices.set_ddc({{SimDdcMonitor{"Dell", true, 20, 50, 80}}});
  EXPECT_EQ(call("set_display_brightness", {{"level", 200}}), std::make_pair(true, std::string("null")));
  EXPECT_EQ(devices.ddc()[0][0].current, 80u);
  EXPECT_EQ(call("get_display_brightness").second,
            R"({"supported":true,"level":100,"source":"external","name":"Dell","reason":null})");
  // Enabling leaves a file in the data folder holding "20"; restore is called after it and answers
  // null.
  EXPECT_EQ(call("battery_saver_enable").second, R"("enabled")");
  EXPECT_EQ(tarnel::testing::slurp(temp.path() / "data" / "solvo-tarnel-battery-saver.txt"), "20");
  EXPECT_EQ(call("battery_saver_restore").second, "null");
  // A headset that is not found is a null reply, not an error.
  EXPECT_EQ(call("headset_battery", {{"name", "Nobody"}, {"address", ""}}).second, "null");
  EXPECT_EQ(call("bluetooth_list").second, "[]");
  EXPECT_EQ(call("wifi_list").second, R"({"connected":null,"networks":[]})");
  // Starts muted at a quarter of full volume, so the read-back shows that setting level 40 also
  // lifts the mute.
  sim->audio().set_volume(0.25f, true);
  EXPECT_EQ(call("system_volume_set", {{"level", 40}}).second, "null");
  EXPECT_EQ(call("system_volume_get").second, R"({"supported":true,"level":40,"muted":false})");
}

// An exception in the work must still end in a reply. Which one depends on the command: brightness
// reading reports itself unsupported with the exception text as its reason, headset_battery
// answers null, and the two commands that change something fail with the text.
TEST_F(StatusCommandsTest, AWorkerThatThrowsAnswersAsEachCommandSays) {
  auto throwing = std::make_shared<FakeProcessRunner>();
  for (const char* program : {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                              "C:\\Windows\\System32\\powercfg.exe"})
    throwing->on(program, [](const ProcessCommand&) -> Result<ProcessOutput> { throw std::runtime_error("boom"); });
  // Swaps the runner in the shared platform object, so the calls below reach the throwing
  // programs.
  app.state().get<platform::Platform>()->programs = throwing;
  EXPECT_EQ(call("get_display_brightness").second,
            R"({"supported":false,"level":0,"source":"none","name":null,"reason":"boom"})");
  EXPECT_EQ(call("headset_battery", {{"name", "Buds"}, {"address", ""}}), std::make_pair(true, std::string("null")));
  EXPECT_EQ(call("battery_saver_enable"), std::make_pair(false, std::string(R"("boom")")));
  EXPECT_EQ(call("set_display_brightness", {{"level", 5}}), std::make_pair(false, std::string(R"("boom")")));
}

TEST_F(StatusCommandsTest, HeadsetWatcherStartsOnce) {
  auto state = app.state().at<status::StatusState>();
  EXPECT_EQ(call("headset_watch_start").second, "null");
  EXPECT_TRUE(state->HEADSET_WATCH_STARTED);
  // Calling again after the flag is set is not an error: the page gets the same null reply.
  EXPECT_EQ(call("headset_watch_start").second, "null");
}

}  // namespace
}  // namespace tarnel::app
