#include "clock/actions.h"

#include <gtest/gtest.h>

#include "clock/test_clock_world.h"

namespace tarnel::clock {
namespace {

using testing::ClockLanguage;
using testing::ClockWorld;

std::vector<bool> running(ClockWorld& w) {
  std::vector<bool> out;
  for (auto& t : w.app->timers()) out.push_back(t.running);
  return out;
}

TEST(ClockActions, ErrorLadder) {
  struct Case {
    const char* what;
    std::function<void(ClockWorld&)> setup;
    const char* error;
  } cases[] = {
      {"no UI Automation", [](ClockWorld& w) { w.sim->fail_call("CUIAutomation", 1); }, "UIA init gagal"},
      {"not running", [](ClockWorld& w) { w.sim->close_clock_app(); }, "Clock tidak berjalan"},
      {"no window",
       [](ClockWorld& w) { w.sim->remove_window(platform::sim::SimClockSpec{}.frame); },
       "Jendela Clock tidak ditemukan"},
      {"minimised", [](ClockWorld& w) { w.minimize(true); }, "Isi jendela Clock tidak terbaca (mungkin di-minimize)"},
      {"no buttons", [](ClockWorld& w) { w.app->set_buttons(false); }, "Tombol tidak ditemukan di Clock"},
      {"every press fails", [](ClockWorld& w) { w.sim->fail_call("Invoke"); }, "Tombol tidak ditemukan di Clock"},
  };
  for (auto& c : cases) {
    ClockWorld w;
    w.app->add_timer({"Timer 1", 300, 299, true});
    c.setup(w);
    auto r = clock_app_action(w.p, ActionMode::Toggle, 299, false);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

TEST(ClockActions, ToggleMeansTheClosestTimer) {
  ClockWorld w;
  w.app->add_timer({"Timer 1", 300, std::nullopt, true});
  w.app->add_timer({"Timer 2", 900, std::nullopt, true});
  auto r = clock_app_action(w.p, ActionMode::Toggle, 880, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Pause");
  EXPECT_EQ(running(w), (std::vector<bool>{true, false}));

  // Already in the wanted state: nothing is pressed.
  w.sim->clear_calls();
  EXPECT_EQ(clock_app_action(w.p, ActionMode::Toggle, 300, true).value_or(""), "Status Clock sudah sesuai");
  EXPECT_TRUE(w.sim->calls().empty());

  // Ties go to the first timer; without `remaining` the first is meant.
  EXPECT_EQ(clock_app_action(w.p, ActionMode::Toggle, 600, true).value_or(""), "Status Clock sudah sesuai");
  EXPECT_EQ(clock_app_action(w.p, ActionMode::Toggle, std::nullopt, false).value_or(""), "Pause");
  EXPECT_EQ(running(w), (std::vector<bool>{false, false}));
}

TEST(ClockActions, IndonesianButtonsAndTheirNames) {
  ClockWorld w;
  w.app->set_language(ClockLanguage::Indonesian);
  w.app->add_timer({"Timer 1", 300, 120, false});
  EXPECT_EQ(clock_app_action(w.p, ActionMode::Toggle, 120, true).value_or(""), "Mulai");
  EXPECT_EQ(running(w), (std::vector<bool>{true}));
  EXPECT_EQ(clock_app_action(w.p, ActionMode::Toggle, 120, false).value_or(""), "Jeda");
  EXPECT_EQ(clock_app_action(w.p, ActionMode::Reset, 120, false).value_or(""), "Atur ulang");
  EXPECT_EQ(w.app->timers()[0].seconds, 300u);
}

TEST(ClockActions, AFailedDirectPressFallsBackToTheSearch) {
  ClockWorld w;
  w.app->add_timer({"Timer 1", 300, std::nullopt, true});
  w.sim->fail_call("Invoke", 1);
  EXPECT_EQ(clock_app_action(w.p, ActionMode::Toggle, 300, false).value_or(""), "Pause");
  EXPECT_EQ(running(w), (std::vector<bool>{false}));
}

TEST(ClockActions, SearchOrderAroundTheAnchor) {
  // Without buttons next to the timers the search walks the candidates:
  // after the anchor in order, then before it nearest first; chrome
  // elements cannot be pressed, so every candidate is tried.
  ClockWorld w;
  w.app->set_buttons(false);
  w.app->set_chrome({"Reset all", "Timer A, 00:05:00", "Reset A", "Timer B, 00:15:00", "Reset B", "Reset C"});
  auto r = clock_app_action(w.p, ActionMode::Reset, 900, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Tombol tidak ditemukan di Clock");
  EXPECT_EQ(w.sim->calls(),
            (std::vector<std::string>{"Invoke Reset B", "Invoke Reset C", "Invoke Reset A", "Invoke Reset all"}));
  w.sim->clear_calls();
  (void)clock_app_action(w.p, ActionMode::Reset, std::nullopt, false);
  EXPECT_EQ(w.sim->calls(),
            (std::vector<std::string>{"Invoke Reset all", "Invoke Reset A", "Invoke Reset B", "Invoke Reset C"}));
}

TEST(ClockActions, NeverPressesAButtonOfAnotherMeaning) {
  // A reset with no reset button, or a resume with no resume button, is not
  // answered by pressing pause: that would claim what was not done.
  ClockWorld w;
  w.app->set_buttons(false);
  w.app->add_timer({"Timer 1", 300, std::nullopt, true});
  w.app->set_chrome({"Pause all"});
  auto reset = clock_app_action(w.p, ActionMode::Reset, 300, false);
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error(), "Tombol tidak ditemukan di Clock");
  w.app->remove_timers();  // no timer to read a state from
  auto resume = clock_app_action(w.p, ActionMode::Toggle, std::nullopt, true);
  ASSERT_FALSE(resume);
  EXPECT_EQ(resume.error(), "Tombol tidak ditemukan di Clock");
  EXPECT_TRUE(w.sim->calls().empty());
  // Pausing still tries the pause button (the frame's own cannot be pressed here).
  (void)clock_app_action(w.p, ActionMode::Toggle, std::nullopt, false);
  EXPECT_EQ(w.sim->calls(), (std::vector<std::string>{"Invoke Pause all"}));
}

}  // namespace
}  // namespace tarnel::clock
