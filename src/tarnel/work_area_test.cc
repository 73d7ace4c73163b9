/*
 * Drives the work-area reservation against the simulated Windows and checks the exact ABM_
 * messages, the resulting bar rectangles and the refreshes asked for. A typical test sets a height
 * through tarnel_set_reserve, runs the queued main-thread work with run_pending, and then reads
 * the simulation. Delayed refreshes are caught in a list instead of being started, so a test
 * decides when each one runs and waits for no timer. The last test alone runs updates on a second
 * thread.
 */
#include "tarnel/work_area.h"

#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tarnel/commands.h"
#include "tarnel/services.h"
#include "tarnel/test_world.h"

namespace tarnel {
namespace {

using platform::ScreenRect;
using testing::kMain;
using testing::TestWorld;

// The DPI is a template parameter because TestWorld needs it at construction, before SetUp runs.
template <uint32_t Dpi>
struct WorkAreaAt : ::testing::Test {
  TestWorld w{Dpi};
  std::shared_ptr<SettingsState> settings;
  // Refresh bodies handed over by request_app_bar_refresh, not yet run. Calling one only posts the
  // update; run_pending must follow before the bar changes.
  std::vector<std::function<void()>> refreshes;

  void SetUp() override {
    Settings s;
    s.tarnelEnabled = true;
    s.reserveWorkArea = true;
    settings = register_settings_state(w.app.state(), s);
    w.state.start_refresh_thread = [this](std::function<void()> body) { refreshes.push_back(std::move(body)); };
  }
  // Changes the stored setting and nothing else; a test has to schedule or call the update itself
  // to see the effect.
  void set_reserve_setting(bool on) {
    auto s = settings->snapshot();
    s.reserveWorkArea = on;
    settings->replace(s);
  }
  // The application-bar messages since the last clear_calls, in the order sent. The window appears
  // in decimal, so kMain reads as 256.
  std::vector<std::string> bar_calls() {
    std::vector<std::string> out;
    for (auto& c : w.sim->calls())
      if (c.starts_with("ABM_")) out.push_back(c);
    return out;
  }
};
using WorkArea = WorkAreaAt<96>;
using WorkArea144 = WorkAreaAt<144>;

TEST_F(WorkArea, ReserveIsRoundedClampedAndScheduledOnChangeOnly) {
  struct Case {
    double asked;
    int32_t stored;
    size_t scheduled;
  } cases[] = {{62.5, 63, 1}, {62.6, 63, 0}, {-4, 0, 1}, {250, 200, 1}, {200.4, 200, 0}, {-0.4, 0, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(tarnel_set_reserve(w.app, c.asked));
    EXPECT_EQ(w.state.RESERVE_HEIGHT.load(), c.stored) << c.asked;
    EXPECT_EQ(w.app.run_pending(), c.scheduled) << c.asked;
  }
}

TEST_F(WorkArea, NothingIsReservedUntilThePageAsks) {
  // The height is still 0, so this takes the removal path, which sends no message for a bar that
  // was not registered.
  update_app_bar(w.app);
  EXPECT_TRUE(bar_calls().empty());
  EXPECT_TRUE(w.sim->app_bars().empty());
}

TEST_F(WorkArea, RegistersPositionsAndSendsSetPosOnlyOnChange) {
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  EXPECT_EQ(bar_calls(), (std::vector<std::string>{"ABM_NEW 256 0,0,0,0", "ABM_QUERYPOS 256 0,0,1920,60",
                                                   "ABM_SETPOS 256 0,0,1920,60"}));
  EXPECT_EQ(w.sim->work_area(1).top, 60);
  w.sim->clear_calls();
  update_app_bar(w.app);
  // The query returns the rectangle already set, so ABM_SETPOS is left out.
  EXPECT_EQ(bar_calls(), (std::vector<std::string>{"ABM_QUERYPOS 256 0,0,1920,60"}));
}

TEST_F(WorkArea, TaskbarAtTheTopPushesTheStripBelowIt) {
  platform::sim::SimWindow t;
  t.hwnd = 0x300;
  t.class_name = "Shell_TrayWnd";
  t.rect = ScreenRect{0, 0, 1920, 48};
  w.sim->add_window(t);
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  // The query moves the top from 0 to 48, and the bottom follows as 48 + 60 = 108.
  EXPECT_EQ(w.sim->app_bars().at(kMain), (ScreenRect{0, 48, 1920, 108}));
}

TEST_F(WorkArea, SwitchingOffRemovesAndOnRegistersAnew) {
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  set_reserve_setting(false);
  schedule_work_area(w.app);
  w.app.run_pending();
  EXPECT_TRUE(w.sim->app_bars().empty());
  EXPECT_EQ(w.sim->work_area(1).top, 0);
  w.sim->clear_calls();
  set_reserve_setting(true);
  schedule_work_area(w.app);
  w.app.run_pending();
  EXPECT_EQ(bar_calls().front(), "ABM_NEW 256 0,0,0,0");
  // The rectangle is the same as before the removal, yet it is sent again, because removing and
  // registering both drop the remembered one.
  EXPECT_EQ(bar_calls().back(), "ABM_SETPOS 256 0,0,1920,60");
  // Disabling the tarnel removes it too; removing twice is harmless.
  w.flags->TARNEL_ENABLED = false;
  update_app_bar(w.app);
  // The update above has already removed the bar, so this call sends nothing and the last message
  // stays the one ABM_REMOVE.
  remove_app_bar(w.app);
  EXPECT_TRUE(w.sim->app_bars().empty());
  EXPECT_EQ(bar_calls().back(), "ABM_REMOVE 256 0,0,0,0");
}

// A layer surface: the compositor keeps the strip for the window itself, in
// logical pixels, and no application bar is registered.
TEST_F(WorkArea144, ACompositorThatKeepsStripsForTheWindowNeedsNoBar) {
  w.main->edit([](auto& s) { s.keeps_strips = true; });
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  // 60 and not 90, although the monitor runs at 144 DPI: the height is handed over in logical
  // pixels and the compositor does the scaling.
  EXPECT_EQ(w.main->state().kept_strip, 60);
  EXPECT_TRUE(bar_calls().empty());
  set_reserve_setting(false);
  schedule_work_area(w.app);
  w.app.run_pending();
  EXPECT_EQ(w.main->state().kept_strip, 0);
  EXPECT_TRUE(w.sim->app_bars().empty());
}

TEST_F(WorkArea, FailedRegistrationIsRetriedNextTime) {
  // Only the first ABM_NEW fails. The state stays unregistered, so the direct update further down
  // tries again without being told to.
  w.sim->fail_call("ABM_NEW", 1);
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  EXPECT_TRUE(w.sim->app_bars().empty());
  update_app_bar(w.app);
  EXPECT_EQ(w.sim->app_bars().size(), 1u);
}

TEST_F(WorkArea, MissingMonitorDpiCountsAs96) {
  w.sim->fail_call("GetDpiForMonitor");
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  EXPECT_EQ(w.sim->app_bars().at(kMain).bottom, 60);
}

TEST_F(WorkArea, ExplorerRestartRegistersFromScratch) {
  // Without the application recorded, the taskbar message would ask for no refresh and the list
  // would stay empty.
  w.state.APP_HANDLE = &w.app;
  tarnel_set_reserve(w.app, 60);
  // This first registration also stores the id of the taskbar message, which the subclass
  // procedure needs to recognise the restart.
  w.app.run_pending();
  w.sim->clear_calls();
  w.sim->restart_explorer();
  EXPECT_TRUE(w.sim->app_bars().empty());
  ASSERT_EQ(refreshes.size(), 1u);
  refreshes[0]();
  w.app.run_pending();
  EXPECT_EQ(bar_calls().front(), "ABM_NEW 256 0,0,0,0");
  EXPECT_EQ(w.sim->app_bars().size(), 1u);
}

TEST_F(WorkArea, ScheduleFailureIsReported) {
  // Makes post() fail, which schedule_work_area reports through the log hook that TestWorld
  // connects to `log`.
  w.app.set_loop_gone(true);
  schedule_work_area(w.app);
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_TRUE(w.log[0].starts_with("[work_area] gagal menjadwalkan: ")) << w.log[0];
}

TEST_F(WorkArea144, ScalesToTheMonitorDpi) {
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  // 60 x 144 / 96 = 90 physical pixels.
  EXPECT_EQ(w.sim->app_bars().at(kMain), (ScreenRect{0, 0, 1920, 90}));
}

TEST_F(WorkArea, DisplayChangesCollapseIntoOneDelayedRefresh) {
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  // Before the setup sequence records the application, nothing is refreshed.
  w.sim->send_message(kMain, platform::WM_DPICHANGED, 0, 0);
  EXPECT_TRUE(refreshes.empty());

  w.state.APP_HANDLE = &w.app;
  // The monitor goes to 144 DPI; the window is off centre by then.
  w.sim->set_monitor_dpi(1, 144);
  w.app.set_monitors({shell::Monitor{"one", {0, 0}, {1920, 1080}, {{0, 0}, {1920, 1040}}, 1.5}});
  // The window grows from 600 x 60 to 900 x 90 but keeps its left edge at (1920 - 600) / 2 = 660;
  // centred at the new width it belongs at (1920 - 900) / 2 = 510.
  w.main->edit([](auto& s) { s.scale_factor = 1.5; s.size = {900, 90}; });
  w.sim->send_message(kMain, platform::WM_DPICHANGED, 0, 0);
  w.sim->send_message(kMain, platform::WM_DISPLAYCHANGE, 0, 0);
  w.sim->send_message(kMain, kAppBarCallbackMessage, platform::ABN_POSCHANGED, 0);
  w.sim->send_message(kMain, kAppBarCallbackMessage, 2, 0);  // another notification: passed on
  // Three of the four messages ask for a refresh. The first starts it and the other two find it
  // pending; the position change does not take back the re-centring that the first two asked for.
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_TRUE(w.state.reapply_requested);
  refreshes[0]();
  EXPECT_FALSE(w.state.refresh_pending);
  EXPECT_FALSE(w.state.reapply_requested);
  // Drops the operations recorded so far, so the first one left comes from the posted refresh.
  w.main->clear_ops();
  w.app.run_pending();
  // Re-centred at the new scale with the same logical height, then the strip resized.
  EXPECT_EQ(w.main->ops().front(), "set_position_physical 510,0");
  EXPECT_DOUBLE_EQ(w.state.tarnel_height(), 60);
  EXPECT_EQ(w.sim->app_bars().at(kMain), (ScreenRect{0, 0, 1920, 90}));

  // A position change alone refreshes without re-centring.
  w.sim->send_message(kMain, kAppBarCallbackMessage, platform::ABN_POSCHANGED, 0);
  ASSERT_EQ(refreshes.size(), 2u);
  refreshes[1]();
  w.main->clear_ops();
  w.app.run_pending();
  // ABN_POSCHANGED asks without `reapply`, so only the bar is updated and the window is not
  // touched.
  EXPECT_TRUE(w.main->ops().empty());
}

TEST_F(WorkArea, EveryMessageIsPassedOnAndItsResultReturned) {
  tarnel_set_reserve(w.app, 60);
  w.app.run_pending();
  uint32_t taskbar_created = w.sim->register_window_message("TaskbarCreated");
  std::pair<uint32_t, uint64_t> messages[] = {{platform::WM_DISPLAYCHANGE, 0},       {platform::WM_DPICHANGED, 0},
                                              {kAppBarCallbackMessage, platform::ABN_POSCHANGED},
                                              {kAppBarCallbackMessage, 2},         {taskbar_created, 0},
                                              {0x0010, 0}};
  for (auto [msg, wparam] : messages) {
    // A different result for each message shows that the value returned is the window procedure's
    // own and not a constant of the subclass.
    w.sim->set_default_result(msg, 40 + msg);
    EXPECT_EQ(w.sim->send_message(kMain, msg, wparam, 0), 40 + msg) << msg;
  }
  EXPECT_EQ(w.sim->default_proc_messages().size(), std::size(messages));
}

// Windows runs the messages sent to `main` inside the app-bar calls that
// caused them; the update must not hold anything the subclass procedure waits
// for. Run on a thread of its own so that a deadlock fails instead of hanging.
TEST_F(WorkArea, MessagesSentToMainDuringAnAppBarCallDoNotDeadlock) {
  w.state.APP_HANDLE = &w.app;
  // From here the simulation delivers messages to `main` inside the app-bar calls, on the calling
  // thread, while the update is still in progress.
  w.sim->set_reentrant_messages(true);
  ASSERT_TRUE(tarnel_set_reserve(w.app, 60));
  std::promise<void> done;
  auto finished = done.get_future();
  std::thread update([&] {
    w.app.run_pending();                   // registers and positions: messages arrive inside ABM_SETPOS
    // Stored directly, so that no update is queued and the next line is the one that moves the
    // strip.
    w.state.RESERVE_HEIGHT.store(80);
    update_app_bar(w.app);                 // moves the strip: the same again, now with the taskbar message known
    w.sim->restart_explorer();
    update_app_bar(w.app);                 // registers anew
    remove_app_bar_on(*w.p, w.state);
    done.set_value();
  });
  if (finished.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Joining would hang along with the deadlock, and destroying a thread that is still joinable
    // would end the whole test program.
    update.detach();
    FAIL() << "the app-bar update deadlocked on a message sent to its own window";
  }
  update.join();
  EXPECT_TRUE(w.sim->app_bars().empty());
  // The work-area change reached the window procedure through the subclass.
  auto reached = w.sim->default_proc_messages();
  EXPECT_NE(std::find(reached.begin(), reached.end(), fmt::format("{} 0x1a", kMain)), reached.end());
  // The caught body is not run in this test, so the refresh stays pending and every later request
  // joins it.
  EXPECT_EQ(refreshes.size(), 1u);  // the bar's own notifications asked for one refresh
}

}  // namespace
}  // namespace tarnel
