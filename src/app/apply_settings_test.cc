/*
 * Runs apply_settings directly, and settings_get and settings_save through the command handler,
 * against a fake app. Both fixtures register the default record; the tests then apply patches and
 * compare the live record, settings.json, the flags, window state and emitted events. Where a test
 * applies several patches their order counts, because flags, visibility, theme and autostart are
 * touched only when a value differs from the record the previous patch left.
 */
#include "app/apply_settings.h"

#include <gtest/gtest.h>

#include "app/router.h"
#include "app/test_app.h"
#include "app/tray.h"
#include "settings/live_settings.h"
#include "settings/settings_file.h"

namespace tarnel::app {
namespace {

using nlohmann::json;
using testing::AppBench;

// Starts with the flag and the main window off, in line with a default record whose tarnelEnabled
// is false, and without messages from the setup.
struct Applied : AppBench {
  Applied() {
    register_settings_state(app.state(), default_settings());
    world.flags->TARNEL_ENABLED = false;
    world.main->edit([](auto& s) { s.visible = false; });
    app.clear_page_messages();
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& m : app.emitted()) out.push_back(m.event);
    return out;
  }
};

TEST(ApplySettings, NothingChangedStillSavesRebuildsAndAnnounces) {
  // Four of the patches are not objects, so nothing is merged from them. The last one is, yet it
  // comes out as the default record too once it is parsed and sanitised.
  for (json patch : {json::object(), json(nullptr), json(3), json("x"), json::array({1}),
                     json{{"pillWidth", 20}, {"unknown", true}}}) {
    SCOPED_TRACE(patch.dump());
    // Built anew for each patch, so the single event counted below belongs to this one.
    Applied t;
    auto r = apply_settings(t.app, patch);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, default_settings());
    EXPECT_EQ(t.read_settings_file(), settings_pretty_text(default_settings()));
    ASSERT_EQ(t.app.emitted().size(), 1u);
    EXPECT_EQ(t.app.emitted()[0].event, "settings-changed");
    EXPECT_EQ(t.app.emitted()[0].json, settings_json_text(default_settings()));
    // Autostart and visibility are compared with the previous record and left alone when equal,
    // while the file and the event are renewed each time.
    EXPECT_TRUE(t.app.fake_autostart().calls().empty());
    EXPECT_TRUE(t.world.main->ops().empty());
  }
}

TEST(ApplySettings, ValuesAreClampedAndWrongTypesRefused) {
  Applied t;
  // Values of the right type are brought into range instead of refused: 100 becomes 24, and the
  // unknown style becomes "pill".
  auto r = apply_settings(t.app, {{"shoulder", 100}, {"style", "blob"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->shoulder, 24u);
  EXPECT_EQ(r->style, "pill");
  EXPECT_EQ(current_settings(t.app).shoulder, 24u);

  t.app.clear_page_messages();
  const std::string before = t.read_settings_file();
  // One wrong type refuses the whole patch: the shoulder of 8 is dropped with it, and the 24 from
  // before stays.
  auto refused = apply_settings(t.app, {{"autostart", "true"}, {"shoulder", 8}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), parse_settings(json{{"autostart", "true"}}).error());
  EXPECT_EQ(t.read_settings_file(), before);
  EXPECT_EQ(current_settings(t.app).shoulder, 24u);
  EXPECT_TRUE(t.app.emitted().empty());
}

TEST(ApplySettings, NotReadyBeforeTheRecordIsRegistered) {
  // The plain bench registers no record. Merging and parsing still succeed, and the lookup of
  // SettingsState then gives the error.
  AppBench t;
  auto r = apply_settings(t.app, json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Pengaturan belum siap");
}

TEST(ApplySettings, EnablingSetsTheFlagShowsAndSchedulesTheWorkAreaOnce) {
  Applied t;
  // The change of tarnelEnabled takes the first branch and reserveWorkArea is not looked at
  // separately, so both together queue one job.
  auto r = apply_settings(t.app, {{"tarnelEnabled", true}, {"reserveWorkArea", true}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(t.world.flags->TARNEL_ENABLED);
  EXPECT_TRUE(t.world.main->state().visible);
  EXPECT_EQ(t.app.pending(), 1u);  // one work-area update, posted

  auto off = apply_settings(t.app, {{"tarnelEnabled", false}});
  ASSERT_TRUE(off);
  EXPECT_FALSE(t.world.flags->TARNEL_ENABLED);
  EXPECT_FALSE(t.world.main->state().visible);
}

TEST(ApplySettings, AvoidCaptionFlagFollowsOnlyItsChange) {
  Applied t;
  t.world.flags->AVOID_CAPTION = false;  // out of line on purpose: an unchanged value is not written
  // The record already holds true, so the flag is not written and stays false.
  ASSERT_TRUE(apply_settings(t.app, {{"avoidCaption", true}}));
  EXPECT_FALSE(t.world.flags->AVOID_CAPTION);
  ASSERT_TRUE(apply_settings(t.app, {{"avoidCaption", false}}));
  EXPECT_FALSE(t.world.flags->AVOID_CAPTION);
  // True now differs from the false stored by the patch before, so this time the flag is written.
  ASSERT_TRUE(apply_settings(t.app, {{"avoidCaption", true}}));
  EXPECT_TRUE(t.world.flags->AVOID_CAPTION);
}

TEST(ApplySettings, ThemeReachesTheOpenSettingsWindowOnly) {
  Applied t;
  ASSERT_TRUE(apply_settings(t.app, {{"appTheme", "light"}}));  // no settings window: no request
  auto settings = t.app.add_window("settings");
  // The first patch left the record at light, so dark is a change and reaches the window that is
  // now open.
  ASSERT_TRUE(apply_settings(t.app, {{"appTheme", "dark"}}));
  EXPECT_EQ(settings->state().theme, shell::Theme::Dark);
  EXPECT_EQ(settings->state().background_color, (shell::Rgba{28, 28, 30, 255}));
  ASSERT_TRUE(apply_settings(t.app, {{"appTheme", "light"}}));
  EXPECT_EQ(settings->state().theme, shell::Theme::Light);
  EXPECT_EQ(settings->state().background_color, (shell::Rgba{245, 245, 247, 255}));
}

TEST(ApplySettings, AutostartFollowsAndItsFailureKeepsEverything) {
  Applied t;
  ASSERT_TRUE(apply_settings(t.app, {{"autostart", true}}));
  EXPECT_TRUE(t.app.fake_autostart().enabled());

  t.app.clear_page_messages();
  const std::string before = t.read_settings_file();
  t.app.fake_autostart().set_disable_error("akses ditolak");
  // Autostart is handled first, so its failure also keeps the new shoulder out of the file and the
  // record.
  auto r = apply_settings(t.app, {{"autostart", false}, {"shoulder", 20}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal mengubah auto startup: akses ditolak");
  EXPECT_EQ(t.read_settings_file(), before);
  EXPECT_TRUE(current_settings(t.app).autostart);
  EXPECT_TRUE(t.app.emitted().empty());
}

TEST(ApplySettings, FailedSaveLeavesRecordAndFileButKeepsTheRegistrationChange) {
  Applied t;
  // Writes a settings.json first, which is then swapped for a folder.
  ASSERT_TRUE(apply_settings(t.app, json::object()));
  // A folder in the file's place: nothing can be renamed over it.
  std::filesystem::remove(t.settings_file());
  std::filesystem::create_directories(t.settings_file());
  const std::string before = "{}";
  tarnel::testing::put(t.settings_file() / "inside", before);
  t.app.clear_page_messages();
  auto r = apply_settings(t.app, {{"autostart", true}});
  ASSERT_FALSE(r);
  // Autostart is switched before the save and not switched back when the save fails, so the
  // registration and the record differ here.
  EXPECT_TRUE(t.app.fake_autostart().enabled());
  EXPECT_FALSE(current_settings(t.app).autostart);
  EXPECT_EQ(tarnel::testing::slurp(t.settings_file() / "inside"), before);
  EXPECT_TRUE(t.app.emitted().empty());
}

TEST(ApplySettings, TrayMenuIsRebuilt) {
  Applied t;
  shell::TrayIconSpec spec;
  spec.id = kTrayIconId;
  // apply_settings sets a menu only on an icon it finds under this id, so the icon has to exist
  // before the patch.
  ASSERT_TRUE(t.app.create_tray_icon(spec));
  ASSERT_TRUE(apply_settings(t.app, {{"tarnelEnabled", true}}));
  auto menu = t.app.fake_tray(kTrayIconId)->menu();
  ASSERT_EQ(menu.items.size(), 9u);
  EXPECT_TRUE(menu.items[1].checked);
  EXPECT_TRUE(menu.items[6].enabled);
}

}  // namespace
}  // namespace tarnel::app

namespace tarnel::app {
namespace {

using nlohmann::json;
using shell::fake::PageMessage;

// settings_get and settings_save as the settings window's page calls them.
struct SettingsCommands : testing::AppBench {
  SettingsCommands() {
    register_settings_state(app.state(), default_settings());
    settings_window = app.add_window("settings");
  }
  // Sends a command as the page would and returns the id under which its answer can be looked up.
  // settle() comes before the return, so a save that goes by way of the main thread has been
  // answered by then.
  uint64_t call(const std::string& command, shell::Payload payload) {
    uint64_t id = next_id++;
    shell::Invocation inv{command, std::move(payload), "settings", app.reply_channel("settings", id)};
    EXPECT_TRUE(command_handler(app, inv));
    settle();
    return id;
  }
  // Events are in the same list, so the kind is checked along with the id. None means that the
  // call has no reply yet.
  std::optional<PageMessage> reply(uint64_t id) {
    for (const auto& m : app.page_messages())
      if (m.kind == PageMessage::Kind::Reply && m.call_id == id) return m;
    return std::nullopt;
  }
  std::shared_ptr<shell::fake::FakeWindow> settings_window;
  uint64_t next_id = 1;
};

TEST(SettingsCommandsTest, GetRepliesTheRecordInDeclarationOrder) {
  SettingsCommands t;
  Settings live = default_settings();
  live.language = "en";
  live.shoulder = 20;
  // Replaced directly, so that no save or event takes part in this test.
  t.app.state().get<SettingsState>()->replace(live);
  auto r = t.reply(t.call("settings_get", json::object()));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  // Compared as text, which makes the order of the keys count as well as their values.
  EXPECT_EQ(r->json, settings_json_text(live));
}

TEST(SettingsCommandsTest, SaveAnnouncesBeforeItRepliesAndFocusesTheWindow) {
  SettingsCommands t;
  uint64_t id = t.call("settings_save", json{{"settings", {{"shoulder", 100}, {"language", "ar"}}}});
  auto messages = t.app.page_messages();
  // The event is emitted inside apply_settings and the reply is sent after it returns, so the page
  // hears of the change before its own call is answered.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].kind, PageMessage::Kind::Event);
  EXPECT_EQ(messages[0].event, "settings-changed");
  EXPECT_EQ(messages[1].kind, PageMessage::Kind::Reply);
  EXPECT_EQ(messages[1].call_id, id);
  EXPECT_TRUE(messages[1].ok);
  Settings expected = default_settings();
  expected.shoulder = 24;
  expected.language = "ar";
  EXPECT_EQ(messages[0].json, settings_json_text(expected));
  EXPECT_EQ(messages[1].json, settings_json_text(expected));
  EXPECT_EQ(t.settings_window->ops(), std::vector<std::string>{"set_focus"});

  // A refused patch answers the parse error, announces nothing, and still
  // brings the settings window forward.
  t.app.clear_page_messages();
  // Without this the set_focus of the first save would be counted together with the one expected
  // below.
  t.settings_window->clear_ops();
  auto refused = t.reply(t.call("settings_save", json{{"settings", {{"autostart", "yes"}}}}));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  // Errors reach the page as JSON strings, so the expected text is quoted by dump().
  EXPECT_EQ(refused->json, json(parse_settings(json{{"autostart", "yes"}}).error()).dump());
  EXPECT_TRUE(t.app.emitted().empty());
  EXPECT_EQ(t.settings_window->ops(), std::vector<std::string>{"set_focus"});
}

TEST(SettingsCommandsTest, SaveWithoutAnEventLoop) {
  SettingsCommands t;
  // Refused while the arguments are read, before anything is posted to the main thread.
  auto missing = t.reply(t.call("settings_save", json::object()));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->json,
            json("invalid args `settings` for command `settings_save`: command settings_save missing required key "
                 "settings")
                .dump());

  // From here on posting fails. The error text travels through the channel to the waiting task,
  // and nothing is applied or announced.
  t.app.set_loop_gone(true);
  auto r = t.reply(t.call("settings_save", json{{"settings", json::object()}}));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->json, json("the event loop is gone").dump());
  EXPECT_TRUE(t.app.emitted().empty());
}

}  // namespace
}  // namespace tarnel::app
