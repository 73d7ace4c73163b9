/*
 * Runs the process search, the window search and the full reading against a simulated Windows,
 * where single system calls can be made to fail. The cases rely on the simulated Clock app having
 * process id 4812 and frame 0x4800.
 */
#include "clock/reader.h"

#include <gtest/gtest.h>

#include "clock/test_clock_world.h"

namespace tarnel::clock {
namespace {

using platform::sim::SimWindow;
using testing::ClockWorld;

TEST(ClockReader, FindsTheAppByItsProcessWhateverTheCase) {
  ClockWorld w;
  w.sim->add_process(77, u"TIME.EXE");
  w.sim->add_process(78, u"time.exe.bak");
  // The explicit length of 13 (8 for the name, 1 for the NUL, 4 for "junk") keeps the text after
  // the NUL in the string.
  w.sim->add_process(79, std::u16string(u"time.exe\0junk", 13));  // the name ends at its NUL
  EXPECT_EQ(find_clock_pids(*w.p.processes), (std::vector<uint32_t>{77, 79, 4812}));
  w.sim->fail_call("CreateToolhelp32Snapshot", 1);
  EXPECT_TRUE(find_clock_pids(*w.p.processes).empty());
}

SimWindow frame(platform::Hwnd hwnd) {
  SimWindow f;
  f.hwnd = hwnd;
  f.class_name = "ApplicationFrameWindow";
  // The frame's own process differs from the Clock's 4812, so a match can come only from a child
  // window.
  f.pid = 4700;
  return f;
}

TEST(ClockReader, TheFirstFrameWithAClockChildIsTheWindow) {
  ClockWorld w;
  // Another frame above it, hosting a different app, and a closed Clock
  // frame with no child: neither counts.
  w.sim->add_window(frame(0x900));
  w.sim->add_child_window(0x900, 0x901, 5000);
  EXPECT_EQ(find_clock_window(*w.p.windows, {4812}), platform::Hwnd(0x4800));
  // A second Clock frame on top wins.
  w.sim->add_window(frame(0x902));
  w.sim->add_child_window(0x902, 0x903, 4812);
  EXPECT_EQ(find_clock_window(*w.p.windows, {4812}), platform::Hwnd(0x902));
  EXPECT_EQ(find_clock_window(*w.p.windows, {1234}), std::nullopt);
}

TEST(ClockReader, StatesAndNames) {
  ClockWorld w;
  w.app->add_timer({"Timer 1", 300, 299, true});
  auto client = w.p.uia->create();
  ASSERT_TRUE(client);
  auto session = (*client)->open_session();

  auto r = read_clock(w.p, *session);
  EXPECT_EQ(r.state, WindowState::Visible);
  std::vector<std::string> names;
  for (auto& e : r.elements) names.push_back(e.name);
  // The three chrome names come first, then the timer with its two buttons, which puts "Pause" at
  // index 4.
  EXPECT_EQ(names, (std::vector<std::string>{"Clock", "Timer", "Add new timer", "Timer 1, 00:04:59", "Pause", "Reset"}));
  EXPECT_EQ(r.elements[4].lower_name, "pause");

  w.minimize(true);
  r = read_clock(w.p, *session);
  EXPECT_EQ(r.state, WindowState::Minimized);
  EXPECT_TRUE(r.elements.empty());

  w.minimize(false);
  w.sim->fail_call("FindAll", 1);
  r = read_clock(w.p, *session);
  EXPECT_EQ(r.state, WindowState::Visible);
  EXPECT_TRUE(r.elements.empty());

  w.sim->fail_call("get_CurrentName", 1);  // that element is skipped
  // Six named elements less the one whose name could not be read. The failed search above was used
  // up by the reading before, so this one succeeds.
  EXPECT_EQ(read_clock(w.p, *session).elements.size(), 5u);

  w.sim->close_clock_app();
  EXPECT_EQ(read_clock(w.p, *session).state, WindowState::None);
}

}  // namespace
}  // namespace tarnel::clock
