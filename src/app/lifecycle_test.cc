// Close request and start with the session, on the fake shell.
#include <gtest/gtest.h>

#include "app/autostart.h"
#include "app/window_events.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::app {
namespace {

using shell::WindowEvent;
using shell::fake::FakeApp;

bool close_request(FakeApp& app, const std::string& label) {
  bool prevented = false;
  WindowEvent event;
  event.kind = WindowEvent::Kind::CloseRequested;
  event.prevent_close = [&] { prevented = true; };
  on_main_window_event(app, *app.window(label), event);
  return prevented;
}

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
  main->clear_ops();
  on_main_window_event(app, *main, focus);
  EXPECT_TRUE(main->ops().empty());
}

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
  EXPECT_EQ(service.calls(), std::vector<std::string>{"is_enabled"});

  service.set_enabled(true);
  EXPECT_TRUE(disable_autostart(app));
  EXPECT_FALSE(service.enabled());

  service.set_enabled(true);
  service.set_disable_error("busy");
  EXPECT_EQ(disable_autostart(app).error(), "busy");
}

// A failed query is reported: taking it for "off" would let the record say
// off while the entry stays.
TEST(Autostart, DisableReportsAFailedQuery) {
  FakeApp app;
  auto& service = app.fake_autostart();
  service.set_enabled(true);
  service.set_query_error("cannot read the entry");
  EXPECT_EQ(disable_autostart(app).error(), "cannot read the entry");
  EXPECT_TRUE(service.enabled());
  EXPECT_EQ(service.calls(), std::vector<std::string>{"is_enabled"});
}

}  // namespace
}  // namespace tarnel::app
