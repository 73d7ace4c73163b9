/*
 * Runs the foreground watcher against a simulated platform with two windows, the player's and an
 * editor's. Tests pick the front window, run `cycle()`, and look at the pause flag and at what was
 * done to `main`. The name matching is tested separately, without a world.
 */
#include "tarnel/foreground.h"

#include <gtest/gtest.h>

#include "tarnel/services.h"
#include "tarnel/test_world.h"

namespace tarnel {
namespace {

using platform::sim::SimWindow;
using testing::TestWorld;

// Any distinct nonzero handles will do; 0 means no foreground window.
constexpr platform::Hwnd kPlayer = 0x500, kEditor = 0x600;

TEST(ForegroundName, CaseOnlyNothingMoreOrLess) {
  struct Case {
    std::u16string exe;
    // The embedded NUL case gives its length, 11 + 1 + 4 = 16 units, because a plain literal would
    // end at the NUL and never test the cut.
    bool watched;
  } cases[] = {
      {u"spotify.exe", true},       {u"Spotify.exe", true},       {u"SPOTIFY.EXE", true},
      {u"sPoTiFy.ExE", true},       {std::u16string(u"spotify.exe\0junk", 16), true}, {u"myspotify.exe", false},
      {u"spotify.exe.bak", false},  {u"spotify", false},          {u"", false},
      // Only ASCII letters fold: a dotless capital I does not match "i".
      {u"spot\u0130fy.exe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_watched_executable(exe_name_utf8(c.exe)), c.watched) << std::string(c.exe.begin(), c.exe.end());
  }
  // Linux names the program's file without a suffix.
  for (auto [name, watched] : {std::pair{"spotify", true}, {"Spotify", true}, {"spotify.exe", false},
                               {"spotify-launcher", false}, {"spotif", false}})
    EXPECT_EQ(is_watched_executable(name, ""), watched) << name;
  // The literal is split because `b` is a hex digit and would otherwise join the \xD800 escape.
  EXPECT_EQ(exe_name_utf8(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b");  // a lone surrogate
  // A surrogate pair, two UTF-16 units, must come out as one four-byte UTF-8 sequence.
  EXPECT_EQ(exe_name_utf8(u"\U0001F3B5.exe"), "\xF0\x9F\x8E\xB5.exe");
}

struct Foreground : ::testing::Test {
  TestWorld w;
  ForegroundWatcher watcher;

  void SetUp() override {
    SimWindow player;
    player.hwnd = kPlayer;
    player.pid = 40;
    SimWindow editor;
    editor.hwnd = kEditor;
    editor.pid = 41;
    w.sim->add_window(player);
    w.sim->add_window(editor);
    w.sim->add_process(40, u"Spotify.exe");
    w.sim->add_process(41, u"code.exe");
  }
  // One pass of the watcher: the window state is touched only when the step reports a change, with
  // the enabled flag read at that moment.
  void cycle() {
    if (auto changed = foreground_step(*w.p, watcher))
      apply_foreground_change(w.app, w.state, *changed, w.flags->TARNEL_ENABLED.load());
  }
};

TEST_F(Foreground, PlayerInFrontPausesAndHidesThenComesBack) {
  w.sim->set_foreground(kPlayer);
  cycle();
  EXPECT_TRUE(w.state.TARNEL_PAUSED);
  EXPECT_FALSE(w.main->state().visible);
  // Drops the operations of the first hide, so that the list shows only what the second, unchanged
  // cycle does.
  w.main->clear_ops();
  cycle();  // no change, nothing done
  EXPECT_TRUE(w.main->ops().empty());

  show_tarnel(w.app);  // e.g. the tray while paused
  EXPECT_FALSE(w.main->state().visible);

  w.sim->set_foreground(kEditor);
  cycle();
  EXPECT_FALSE(w.state.TARNEL_PAUSED);
  // The exact list also shows that coming back does not move or resize the window.
  EXPECT_EQ(w.main->ops(), (std::vector<std::string>{"show", "set_always_on_top 1"}));
}

TEST_F(Foreground, LeavingWhileDisabledUnpausesButStaysHidden) {
  w.sim->set_foreground(kPlayer);
  cycle();
  // Disabled only after the player hid the window, so the second cycle must clear the pause
  // without calling show.
  w.flags->TARNEL_ENABLED = false;
  w.sim->set_foreground(kEditor);
  cycle();
  EXPECT_FALSE(w.state.TARNEL_PAUSED);
  EXPECT_FALSE(w.main->state().visible);
}

TEST_F(Foreground, NoForegroundOrFailedCallsCountAsNotMatched) {
  w.sim->set_foreground(kPlayer);
  cycle();
  ASSERT_TRUE(w.state.TARNEL_PAUSED);
  // Handle 0 counts as not matched, which is a change from the paused state, so `main` is shown
  // again.
  w.sim->set_foreground(0);  // the lock screen
  cycle();
  EXPECT_FALSE(w.state.TARNEL_PAUSED);
  EXPECT_TRUE(w.main->state().visible);

  w.sim->set_foreground(kPlayer);
  for (const char* call : {"GetWindowThreadProcessId", "CreateToolhelp32Snapshot"}) {
    // The player is in front here, so only the failing call can make the answer false. Calling the
    // check directly leaves the watcher and the pause flag alone.
    w.sim->fail_call(call, 1);
    EXPECT_FALSE(foreground_is_watched(*w.p)) << call;
  }
  w.sim->add_process(40, u"Spotify.exe");
  EXPECT_TRUE(foreground_is_watched(*w.p));
}

TEST_F(Foreground, MissingMainStillMovesTheState) {
  w.main->close();
  w.sim->set_foreground(kPlayer);
  cycle();
  EXPECT_TRUE(w.state.TARNEL_PAUSED);
  // The watcher moves on too, so the same match is not reported again in the next cycle.
  EXPECT_TRUE(watcher.previous);
}

}  // namespace
}  // namespace tarnel
