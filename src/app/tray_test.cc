/*
 * Drives the tray through its real handlers on the test bench: menu ids go straight to the menu
 * handler, and icon clicks are fired through a fake tray icon. Posted work does not run by itself,
 * so tests call run_pending for patches and settle where a window is opened. The results are read
 * from the settings, the settings file, emitted events, the tray's menu and the fake windows.
 * Several checks use positions in the menu: 1 is the enable toggle, 5 the sounds toggle and 6 the
 * recentre entry.
 */
#include "app/tray.h"

#include <gtest/gtest.h>

#include "app/router.h"
#include "app/test_app.h"
#include "settings/live_settings.h"

namespace tarnel::app {
namespace {

using shell::MenuItem;
using shell::TrayIconEvent;
using testing::AppBench;

// AppBench's constructor has already registered the process state; this adds default settings, a
// disabled tarnel and an icon wired to the handler under test.
struct TrayBench : AppBench {
  TrayBench() {
    register_settings_state(app.state(), default_settings());
    world.flags->TARNEL_ENABLED = false;
    shell::TrayIconSpec spec;
    spec.id = kTrayIconId;
    spec.on_event = on_tray_icon_event;
    (void)app.create_tray_icon(spec);
  }
};

// With default settings the menu and sounds entries are ticked and autostart is not. Recentring is
// the one entry greyed out while the tarnel is disabled.
TEST(TrayMenu, EntriesFollowTheSettings) {
  TrayBench t;
  auto menu = build_tray_menu(t.app);
  ASSERT_TRUE(menu);
  const std::vector<MenuItem> expected{
      {MenuItem::Kind::Plain, "tarnel_settings", "Pengaturan\u2026", true, false},
      {MenuItem::Kind::Check, "tarnel_toggle", "Aktifkan Riridud Tarnel", true, false},
      {MenuItem::Kind::Check, "tarnel_autostart", "Jalankan saat Windows startup", true, false},
      {MenuItem::Kind::Separator, "", "", true, false},
      {MenuItem::Kind::Check, "tarnel_menu_toggle", "Menu tarnel", true, true},
      {MenuItem::Kind::Check, "tarnel_sounds_toggle", "Suara tarnel", true, true},
      {MenuItem::Kind::Plain, "tarnel_center", "Pusatkan ulang tarnel", false, false},
      {MenuItem::Kind::Separator, "", "", true, false},
      {MenuItem::Kind::Plain, "tarnel_quit", "Keluar", true, false},
  };
  EXPECT_EQ(menu->items, expected);

  // Changing the flag alone, with no settings patch, is enough to change a newly built menu.
  t.world.flags->TARNEL_ENABLED = true;
  menu = build_tray_menu(t.app);
  EXPECT_TRUE(menu->items[1].checked);
  EXPECT_TRUE(menu->items[6].enabled);
}

TEST(TrayMenu, TogglesApplyOnePatchOnTheMainThreadInOrder) {
  TrayBench t;
  on_tray_menu_event(t.app, "tarnel_sounds_toggle");
  on_tray_menu_event(t.app, "tarnel_toggle");
  // Both patches are only queued at this point.
  EXPECT_TRUE(current_settings(t.app).fileSounds);  // nothing applied inside the handler
  t.app.run_pending();

  auto s = current_settings(t.app);
  EXPECT_FALSE(s.fileSounds);
  EXPECT_TRUE(s.tarnelEnabled);
  EXPECT_NE(t.read_settings_file().find("\"fileSounds\": false"), std::string::npos);
  auto events = t.app.emitted();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].event, "settings-changed");
  EXPECT_NE(events[0].json.find("\"fileSounds\":false"), std::string::npos);
  // The first event already has the sounds off but the tarnel still disabled, which shows that the
  // second patch was not merged into the first.
  EXPECT_NE(events[0].json.find("\"tarnelEnabled\":false"), std::string::npos);  // applied one at a time
  // The icon's own menu has been replaced after the patches: enable is now ticked and sounds is
  // not.
  auto menu = t.app.fake_tray(kTrayIconId)->menu();
  EXPECT_TRUE(menu.items[1].checked);
  EXPECT_FALSE(menu.items[5].checked);
}

TEST(TrayMenu, OtherEntries) {
  TrayBench t;
  // An unknown id must pass without effect.
  on_tray_menu_event(t.app, "something_else");
  on_tray_menu_event(t.app, "tarnel_autostart");
  t.app.run_pending();
  EXPECT_TRUE(current_settings(t.app).autostart);
  EXPECT_TRUE(t.app.fake_autostart().enabled());

  on_tray_menu_event(t.app, "tarnel_settings");
  t.settle();
  ASSERT_EQ(t.app.created_windows().size(), 1u);
  EXPECT_EQ(t.app.created_windows()[0].label, "settings");

  // The fake loop accepts the exit request, so quit_app returns; its fallback would end the test
  // process itself.
  on_tray_menu_event(t.app, "tarnel_quit");
  EXPECT_EQ(t.app.exit_code(), 0);
}

TEST(TrayMenu, PatchThatCannotBePostedChangesNothing) {
  TrayBench t;
  // Posting fails while the loop is gone. Bringing it back and running the queue proves that the
  // patch was dropped, not kept for later: tarnelMenu keeps its default of true.
  t.app.set_loop_gone(true);
  on_tray_menu_event(t.app, "tarnel_menu_toggle");
  t.app.set_loop_gone(false);
  t.app.run_pending();
  EXPECT_TRUE(current_settings(t.app).tarnelMenu);
}

TEST(TrayMenu, ShowMenuPopsAFreshCopyOverTheCallingWindow) {
  TrayBench t;
  t.world.flags->TARNEL_ENABLED = true;
  // Clearing the messages after each call lets the same call id serve twice and makes back() the
  // reply to this call. The command answers inline, so nothing is drained.
  auto answer = [&](const std::string& label) {
    shell::Invocation inv{"tarnel_show_menu", nlohmann::json::object(), label, t.app.reply_channel(label, 1)};
    EXPECT_TRUE(command_handler(t.app, inv));
    auto messages = t.app.page_messages();
    t.app.clear_page_messages();
    return messages.empty() ? shell::fake::PageMessage{} : messages.back();
  };
  auto shown = answer("main");
  EXPECT_TRUE(shown.ok);
  EXPECT_EQ(shown.json, "null");
  ASSERT_EQ(t.world.main->popups().size(), 1u);
  EXPECT_EQ(t.world.main->popups()[0], *build_tray_menu(t.app));
  EXPECT_TRUE(t.world.main->popups()[0].items[6].enabled);

  // Makes the fake window's pop-up fail, to show that its error text reaches the page as a JSON
  // string.
  t.world.main->set_error("no pointer grab");
  auto failed = answer("main");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, "\"no pointer grab\"");
}

TEST(TrayIcon, LeftReleaseShowsTheTarnelOrOpensSettings) {
  TrayBench t;
  auto tray = t.app.fake_tray(kTrayIconId);
  auto click = [&](TrayIconEvent::Button b, TrayIconEvent::ButtonState st, TrayIconEvent::Kind k = TrayIconEvent::Kind::Click) {
    TrayIconEvent e;
    e.kind = k;
    e.button = b;
    e.state = st;
    tray->fire(t.app, e);
  };
  // Hidden first, so that becoming visible can be told apart from having been visible all along.
  t.world.main->edit([](auto& s) { s.visible = false; });
  click(TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Down);
  click(TrayIconEvent::Button::Right, TrayIconEvent::ButtonState::Up);
  click(TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up, TrayIconEvent::Kind::DoubleClick);
  // Settling gives a window opened by mistake time to appear before the check that there is none.
  t.settle();
  EXPECT_TRUE(t.app.created_windows().empty());

  click(TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up);  // disabled: settings
  t.settle();
  EXPECT_EQ(t.app.created_windows().size(), 1u);
  EXPECT_FALSE(t.world.main->state().visible);

  t.world.flags->TARNEL_ENABLED = true;
  // Enabled but paused: the click takes the show branch, not the settings one, yet the window
  // stays hidden until the pause is lifted.
  t.world.state.TARNEL_PAUSED = true;
  click(TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up);  // paused: nothing
  EXPECT_FALSE(t.world.main->state().visible);
  t.world.state.TARNEL_PAUSED = false;
  click(TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up);
  EXPECT_TRUE(t.world.main->state().visible);
  EXPECT_TRUE(t.world.main->state().always_on_top);
}

}  // namespace
}  // namespace tarnel::app
