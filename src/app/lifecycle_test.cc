// Close request, second launch and start with the session.
#include <gtest/gtest.h>

#include "app/autostart.h"
#include "app/second_instance.h"
#include "app/test_app.h"
#include "app/window_events.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::app {
namespace {

using shell::WindowEvent;
using shell::fake::FakeApp;

// Sends a close request to the labelled window and reports whether the handler vetoed it. The
// window must have been added first, as the lookup is dereferenced, and `prevent_close` writes to
// a local, so it is valid only during this call.
bool close_request(FakeApp& app, const std::string& label) {
  bool prevented = false;
  WindowEvent event;
  event.kind = WindowEvent::Kind::CloseRequested;
  event.prevent_close = [&] { prevented = true; };
  on_main_window_event(app, *app.window(label), event);
  return prevented;
}

// Main's close must be vetoed and leave a single hide; settings must get neither a veto nor a
// window operation, so its close goes ahead.
TEST(CloseRequest, MainIsHiddenOthersClose) {
  FakeApp app;
  auto main = app.add_window("main");
  auto settings = app.add_window("settings");
  EXPECT_TRUE(close_request(app, "main"));
  EXPECT_FALSE(main->state().visible);
  EXPECT_EQ(main->ops(), std::vector<std::string>{"hide"});

  EXPECT_FALSE(close_request(app, "settings"));
  EXPECT_TRUE(settings->ops().empty());

  // A failed hide leaves main open, still vetoed.
  main->set_error("gone");
  EXPECT_TRUE(close_request(app, "main"));

  // Other events on main change nothing.
  WindowEvent focus;
  focus.kind = WindowEvent::Kind::Focused;
  main->set_error(std::nullopt);
  // Earlier operations have to go, or the empty list below could not show that focus adds nothing.
  main->clear_ops();
  on_main_window_event(app, *main, focus);
  EXPECT_TRUE(main->ops().empty());
}

// The entry is already on, yet `enable` is the one call expected: no query comes first and the
// write is not skipped.
TEST(Autostart, EnableAlwaysWrites) {
  FakeApp app;
  auto& service = app.fake_autostart();
  service.set_enabled(true);
  EXPECT_TRUE(enable_autostart(app));
  EXPECT_EQ(service.calls(), std::vector<std::string>{"enable"});
  service.set_enable_error("Akses ditolak.");
  EXPECT_EQ(enable_autostart(app).error(), "Akses ditolak.");
}

TEST(Autostart, DisableOnlyWhenOn) {
  FakeApp app;
  auto& service = app.fake_autostart();
  EXPECT_TRUE(disable_autostart(app));
  // With the entry off, the query is the sole call, so no removal is attempted.
  EXPECT_EQ(service.calls(), std::vector<std::string>{"is_enabled"});

  service.set_enabled(true);
  EXPECT_TRUE(disable_autostart(app));
  EXPECT_FALSE(service.enabled());

  service.set_enabled(true);
  service.set_disable_error("busy");
  EXPECT_EQ(disable_autostart(app).error(), "busy");
}

// A failed query is not taken for "off" (the entry might stay while the
// record says off): the entry is removed all the same, and only an entry
// that remains is a failure.
TEST(Autostart, DisableRemovesAfterAFailedQuery) {
  FakeApp app;
  auto& service = app.fake_autostart();
  service.set_enabled(true);
  // This error stays set for both halves of the test, so the second disable also has no answer to
  // go by.
  service.set_query_error("cannot read the entry");
  EXPECT_TRUE(disable_autostart(app));
  EXPECT_FALSE(service.enabled());

  service.set_enabled(true);
  // Now the removal fails too, and its text is what comes back, not the query's.
  service.set_disable_error("busy");
  EXPECT_EQ(disable_autostart(app).error(), "busy");
  EXPECT_TRUE(service.enabled());
}

}  // namespace
}  // namespace tarnel::app

namespace tarnel::app {
namespace {

// Second launch, on the application's test bench (runtime and tarnel state).
struct SecondLaunch : ::testing::Test {
  testing::AppBench bench;
  // Looked up afresh on each use, since the window does not exist until a launch has opened it.
  std::shared_ptr<shell::fake::FakeWindow> settings_window() { return bench.app.fake_window("settings"); }
};

TEST_F(SecondLaunch, EnabledTarnelComesBackThenSettingsOpen) {
  bench.world.main->edit([](shell::fake::FakeWindowState& s) {
    s.visible = false;
    s.always_on_top = false;
  });
  on_second_instance(bench.app, {"tarnel", "--x"}, "/elsewhere");
  // Checked before `settle`: main must be back when the call returns, whereas the settings window
  // is looked for once pending work has ended.
  EXPECT_TRUE(bench.world.main->state().visible);
  EXPECT_TRUE(bench.world.main->state().always_on_top);
  bench.settle();
  ASSERT_NE(settings_window(), nullptr);
  EXPECT_EQ(bench.app.created_windows().size(), 1u);
}

TEST_F(SecondLaunch, DisabledOrPausedTarnelStaysHidden) {
  for (bool paused : {false, true}) {
    // First pass: enabled false and paused false, the disabled case. Second pass: both true, so
    // the pause alone must keep main hidden.
    bench.world.flags->TARNEL_ENABLED = paused;
    bench.world.state.TARNEL_PAUSED = paused;
    bench.world.main->edit([](shell::fake::FakeWindowState& s) { s.visible = false; });
    on_second_instance(bench.app, {}, "");
    bench.settle();
    EXPECT_FALSE(bench.world.main->state().visible) << paused;
    EXPECT_NE(settings_window(), nullptr);
  }
}

TEST_F(SecondLaunch, MinimisedSettingsWindowIsBroughtBackNotDuplicated) {
  on_second_instance(bench.app, {}, "");
  bench.settle();
  auto settings = settings_window();
  ASSERT_NE(settings, nullptr);
  settings->edit([](shell::fake::FakeWindowState& s) {
    s.minimized = true;
    s.visible = false;
  });
  // Leaves only the second launch's operations in the list compared below.
  settings->clear_ops();
  on_second_instance(bench.app, {}, "");
  bench.settle();
  // The comparison is order-sensitive: the window is restored, then shown, and takes the focus
  // last.
  EXPECT_EQ(settings->ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  EXPECT_EQ(bench.app.created_windows().size(), 1u);
}

}  // namespace
}  // namespace tarnel::app
