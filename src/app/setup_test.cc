/*
 * Runs app_setup against an AppBench and checks what it leaves behind in the settings, the flags,
 * the saved file and the fake window, tray and autostart. Where a Recorder supplies the launchers,
 * the order of the long-lived work shows up as a list of steps and none of that work starts.
 * Windows are opened by a Runtime task, so the cases call settle() before they count them.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include "app/test_app.h"
#include "app/tray.h"
#include "settings/live_settings.h"
#include "common/album_art.h"
#include "media/media_state.h"
#include "status/status_state.h"
#include "web/http_request.h"
#include "web/tracking.h"

namespace tarnel::app {
namespace {

using testing::AppBench;

// Records where the long-lived work would start, and what existed then.
struct Recorder {
  std::vector<std::string> steps;
  // The lambdas capture this, so the Recorder has to outlive each call made through the launchers.
  SetupLaunchers launchers() {
    return {[this](shell::App& app) {
              steps.push_back(std::string("tarnel_threads tray=") + (app.tray_icon(kTrayIconId) ? "1" : "0"));
            },
            [this](shell::App&) { steps.push_back("analytics"); },
            [this](shell::App&) { steps.push_back("background_watchers"); },
            [this](shell::App&) { steps.push_back("media_task"); }};
  }
};

TEST(AppSetup, FirstRunSavesDefaultsHidesAndOpensSettingsAfterTheTray) {
  AppBench t;
  t.app.fake_autostart().set_enabled(true);  // the system's state becomes the default
  Recorder rec;
  ASSERT_TRUE(app_setup(t.app, std::nullopt, rec.launchers()));

  Settings expected = default_settings();
  expected.autostart = true;
  EXPECT_EQ(current_settings(t.app), expected);
  EXPECT_EQ(t.read_settings_file(), settings_pretty_text(expected));
  EXPECT_FALSE(t.world.flags->TARNEL_ENABLED);
  EXPECT_FALSE(t.world.main->state().visible);
  EXPECT_TRUE(t.world.main->state().skip_taskbar);
  EXPECT_TRUE(t.world.main->state().always_on_top);
  // The hook syncs autostart from the loaded settings, so the enabled state read as the default is
  // written back as "enable".
  EXPECT_EQ(t.app.fake_autostart().calls().back(), "enable");

  auto tray = t.app.fake_tray(kTrayIconId);
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip(), "Riridud Tarnels");
  EXPECT_FALSE(tray->spec().show_menu_on_left_click);
  EXPECT_FALSE(tray->menu().items[1].checked);

  // "tray=1" shows that the tray icon existed by the time the first launcher ran.
  EXPECT_EQ(rec.steps, (std::vector<std::string>{"tarnel_threads tray=1", "analytics", "background_watchers",
                                                 "media_task"}));
  t.settle();
  ASSERT_EQ(t.app.created_windows().size(), 1u);
  EXPECT_EQ(t.app.created_windows()[0].label, "settings");
  EXPECT_EQ(t.app.created_windows()[0].title, "Pengaturan Solvo Tarnel");
}

// Commands, threads and tasks read process-wide state without creating it:
// everything is there before the first of them can start.
TEST(AppSetup, RegistersProcessStateBeforeTheLongLivedWork) {
  // The bench starts without process state, so whatever the launcher finds below was registered by
  // app_setup itself.
  AppBench t(/*process_state=*/false);
  bool registered = false;
  Recorder rec;
  SetupLaunchers launchers = rec.launchers();
  // This is the first launcher the hook calls, so it sees the earliest moment at which long-lived
  // work could read the state.
  launchers.tarnel_threads = [&](shell::App& app) {
    auto& s = app.state();
    registered = s.get<TarnelState>() && s.get<HitRectState>() && s.get<SettingFlags>() && s.get<AlbumArtCache>() &&
                 s.get<media::MediaState>() && s.get<status::StatusState>() && s.get<web::AnalyticsState>() && s.get<web::HttpTransport>() &&
                 s.get<Runtime>();
  };
  ASSERT_TRUE(app_setup(t.app, std::nullopt, launchers));
  EXPECT_TRUE(registered);
}

TEST(AppSetup, SavedFileWithTarnelOffKeepsSettingsWindowClosed) {
  AppBench t;
  Settings saved = default_settings();
  saved.languageChosen = true;
  saved.avoidCaption = false;
  t.write_settings_file(settings_pretty_text(saved));
  Recorder rec;
  ASSERT_TRUE(app_setup(t.app, std::nullopt, rec.launchers()));
  EXPECT_FALSE(t.world.flags->TARNEL_ENABLED);
  EXPECT_FALSE(t.world.flags->AVOID_CAPTION);
  EXPECT_FALSE(t.world.main->state().visible);
  EXPECT_EQ(rec.steps.size(), 4u);  // the threads start all the same
  t.settle();
  EXPECT_TRUE(t.app.created_windows().empty());
  EXPECT_EQ(t.app.fake_autostart().calls(), (std::vector<std::string>{"is_enabled"}));  // off and off: no change
}

TEST(AppSetup, SavedFileWithTarnelOnShowsIt) {
  AppBench t;
  Settings saved = default_settings();
  saved.tarnelEnabled = true;
  t.write_settings_file(settings_pretty_text(saved));
  // Hidden beforehand, so that the visible window checked below can only come from the hook.
  t.world.main->edit([](auto& s) { s.visible = false; });
  // The temporary Recorder lives until app_setup returns, which is enough because the hook calls
  // the launchers before returning.
  ASSERT_TRUE(app_setup(t.app, std::nullopt, Recorder().launchers()));
  EXPECT_TRUE(t.world.flags->TARNEL_ENABLED);
  EXPECT_TRUE(t.world.main->state().visible);
}

TEST(AppSetup, TrayThatCannotBeBuiltStopsTheStart) {
  AppBench t;
  t.app.set_tray_error("tidak ada area notifikasi");
  Recorder rec;
  auto r = app_setup(t.app, std::nullopt, rec.launchers());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tidak ada area notifikasi");
  // The tray is built ahead of the launchers, so its failure leaves no step recorded.
  EXPECT_TRUE(rec.steps.empty());
  t.settle();
  // No file was written, so this is a first run too, but opening the settings window comes after
  // the tray and is not reached.
  EXPECT_TRUE(t.app.created_windows().empty());
}

TEST(AppSetup, AnalyticsLoadsTheTrackingRecord) {
  AppBench t;
  std::filesystem::create_directories(t.dir / "data");
  std::ofstream(t.dir / "data" / "tracking.json") << R"({"installId":7,"consent":true,"location":"x"})";
  // The hook tests the last two launchers before calling them, so they may be empty; the first is
  // called untested and needs a callable, here one that does nothing.
  ASSERT_TRUE(app_setup(t.app, std::nullopt, {[](shell::App&) {}, default_launchers().analytics, {}, {}}));
  auto analytics = t.app.state().get<web::AnalyticsState>();
  ASSERT_TRUE(analytics);
  auto info = web::tracking_get(analytics->TRACKING_STATE);
  EXPECT_EQ(info.consent, true);
  ASSERT_TRUE(info.installId);
  // The file holds the number 7 as installId, yet a text of 36 characters comes out: the stored id
  // was replaced while the consent beside it was kept.
  EXPECT_EQ(info.installId->size(), 36u);
}

}  // namespace
}  // namespace tarnel::app
