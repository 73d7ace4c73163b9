/*
 * Checks that reads of the live record are whole, independent copies, that the first registration
 * wins, and that the flags are one shared object. Each test builds its own registry or fake app,
 * so nothing registered in one reaches another.
 */
#include "settings/live_settings.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/fake/fake_shell.h"
#include "shell/state.h"

namespace tarnel {
namespace {

TEST(LiveSettings, DefaultsBeforeRegistration) {
  shell::fake::FakeApp app;
  EXPECT_EQ(current_settings(app), default_settings());
}

TEST(LiveSettings, SnapshotIsACopy) {
  shell::fake::FakeApp app;
  Settings loaded = default_settings();
  loaded.language = "en";
  auto live = register_settings_state(app.state(), loaded);

  Settings before = current_settings(app);
  Settings next = loaded;
  next.language = "ar";
  next.tarnelEnabled = true;
  live->replace(next);

  // Copied ahead of the replacement; a reference into the live record would read "ar" here.
  EXPECT_EQ(before.language, "en");
  EXPECT_EQ(current_settings(app), next);
}

TEST(LiveSettings, SecondRegistrationKeepsTheFirst) {
  shell::StateRegistry state;
  Settings first = default_settings();
  first.style = "tab";
  auto a = register_settings_state(state, first);
  auto b = register_settings_state(state, default_settings());
  // Compares pointers, so two separate objects with equal contents would fail.
  EXPECT_EQ(a, b);
  EXPECT_EQ(current_settings(state).style, "tab");
}

TEST(LiveSettings, ReadersSeeWholeRecords) {
  // A reader racing the replacements sees either record, never a mix.
  shell::StateRegistry state;
  Settings a = default_settings(), b = default_settings();
  // Three fields differ from a, so a half-replaced record would equal neither a nor b.
  b.appTheme = "light", b.language = "fil", b.shoulder = 20;
  auto live = register_settings_state(state, a);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) live->replace(i % 2 ? a : b);
  });
  for (int i = 0; i < 20000; ++i) {
    Settings s = current_settings(state);
    ASSERT_TRUE(s == a || s == b);
  }
  // The writer loops until this is set; joining first would never return.
  stop = true;
  writer.join();
}

TEST(LiveSettings, FlagsStartFalseAndTrueAndAreShared) {
  shell::fake::FakeApp app;
  (void)app.state().ensure<SettingFlags>();  // as the setup sequence does
  auto flags = setting_flags(app.state());
  EXPECT_FALSE(flags->TARNEL_ENABLED);
  EXPECT_TRUE(flags->AVOID_CAPTION);
  flags->TARNEL_ENABLED = true;
  EXPECT_TRUE(app.state().get<SettingFlags>()->TARNEL_ENABLED);
  EXPECT_EQ(setting_flags(app.state()), flags);
}

}  // namespace
}  // namespace tarnel
