// The X11 desktop's facilities against a real display (Xvfb) with a real
// window manager (openbox), real programs and real drags (xdotool).
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/utf16.h"
#include "platform/linux/x11/ewmh_foreground.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/x11/strut_app_bar.h"
#include "platform/linux/testing/test_desktop.h"
#include "platform/linux/x11/xdnd_file_drags.h"

namespace tarnel::platform::linux_desktop {
namespace {

using testing::TestDesktop;
using testing::wait_until;
namespace fs = std::filesystem;

#ifndef TARNEL_DRAG_SOURCE
#define TARNEL_DRAG_SOURCE ""
#endif
const std::string kDragSource = TARNEL_DRAG_SOURCE;

std::string name_of(ProcProcesses& procs, uint32_t pid) {
  auto e = procs.entry(pid);
  if (!e || !*e) return "";
  return utf16_to_utf8((*e)->exe_file);
}

// A copy of a program under another name: how a program is named in /proc.
std::string copy_as(const std::string& from, const std::string& dir, const std::string& name) {
  std::string to = dir + "/" + name;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all);
  return to;
}

TEST(ProcProcesses, NamesAProcessByItsExecutableFile) {
  TestDesktop d(false);
  ProcProcesses procs;
  std::string copy = copy_as("/bin/sleep", d.dir(), "Spotify");
  fs::create_symlink("/bin/sleep", d.dir() + "/linked");
  pid_t copied = d.start({copy, "60"});
  pid_t linked = d.start({d.dir() + "/linked", "60"});
  // The name is the file's (a link is named by what it points to).
  EXPECT_TRUE(wait_until([&] { return name_of(procs, copied) == "Spotify"; })) << name_of(procs, copied);
  EXPECT_TRUE(wait_until([&] { return name_of(procs, linked) == "sleep"; })) << name_of(procs, linked);
  EXPECT_EQ(procs.executable_suffix(), "");

  auto all = procs.snapshot();
  ASSERT_TRUE(all.has_value()) << all.error();
  auto mine = std::ranges::find(*all, uint32_t(getpid()), &ProcessEntry::pid);
  ASSERT_NE(mine, all->end());
  EXPECT_EQ(utf16_to_utf8(mine->exe_file), fs::read_symlink("/proc/self/exe").filename().string());

  d.end(copied);
  auto gone = procs.entry(uint32_t(copied));
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->has_value());
}

// The active window's program follows the window manager's choice; with no
// window manager there is none.
TEST(EwmhForeground, FollowsTheActiveWindowsProgram) {
  ASSERT_FALSE(kDragSource.empty()) << "the drag source was not built";
  TestDesktop d;
  ASSERT_TRUE(d.managed()) << "openbox did not start on " << d.display() << ": " << d.manager_log();
  auto x = XConnection::open(d.display());
  ASSERT_TRUE(x.has_value()) << x.error();
  EwmhForeground fg(nullptr, std::move(*x));
  EXPECT_TRUE(fg.manager_announces_active_window());
  ProcProcesses procs;

  std::string player = copy_as(kDragSource, d.dir(), "spotify");
  pid_t p1 = d.start({player, "20", "20", d.dir()});
  pid_t p2 = d.start({kDragSource, "300", "300", d.dir()});
  auto probe = XConnection::open(d.display());
  ASSERT_TRUE(probe.has_value()) << probe.error();
  // Both windows are managed before the first activation: the window
  // manager focuses a window as it maps it, so a second window mapping late
  // would take the focus back from the first.
  xcb_window_t w1 = d.client_of(**probe, p1), w2 = d.client_of(**probe, p2);
  ASSERT_TRUE(w1 && w2) << "a window was never managed";
  auto activate = [&](xcb_window_t w) { return d.run({"xdotool", "windowactivate", "--sync", std::to_string(w)}); };
  auto foreground_name = [&] {
    Hwnd w = fg.foreground_window();
    return w ? name_of(procs, fg.window_process_id(w)) : std::string();
  };
  ASSERT_EQ(activate(w1), 0);
  EXPECT_TRUE(wait_until([&] { return foreground_name() == "spotify"; })) << foreground_name();
  ASSERT_EQ(activate(w2), 0);
  EXPECT_TRUE(wait_until([&] { return foreground_name() == "tarnel_drag_source"; })) << foreground_name();
  ASSERT_EQ(activate(w1), 0);
  EXPECT_TRUE(wait_until([&] { return foreground_name() == "spotify"; })) << foreground_name();
}

TEST(EwmhForeground, NoWindowManagerNoForeground) {
  TestDesktop d(false);
  auto x = XConnection::open(d.display());
  ASSERT_TRUE(x.has_value()) << x.error();
  EwmhForeground fg(nullptr, std::move(*x));
  EXPECT_FALSE(fg.manager_announces_active_window());
  EXPECT_EQ(fg.foreground_window(), 0u);
}

// The strip reserved on a managed window shrinks the work area; removed, it
// comes back.
TEST(StrutAppBar, ReservesTheTopStripOfTheWorkArea) {
  ASSERT_FALSE(kDragSource.empty()) << "the drag source was not built";
  TestDesktop d;
  ASSERT_TRUE(d.managed()) << "openbox did not start on " << d.display() << ": " << d.manager_log();
  auto own = XConnection::open(d.display());
  ASSERT_TRUE(own.has_value()) << own.error();
  auto& c = **own;
  auto work_area = [&] {
    auto wa = c.property32(c.root(), c.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4);
    return wa && wa->size() == 4 ? *wa : std::vector<uint32_t>{};
  };
  // A managed window of another program's stands for ours.
  xcb_window_t window = d.client_of(c, d.start({kDragSource, "200", "0", d.dir()}));
  ASSERT_NE(window, 0u);
  ASSERT_EQ(work_area(), (std::vector<uint32_t>{0, 0, 800, 600}));

  auto x = XConnection::open(d.display());
  ASSERT_TRUE(x.has_value()) << x.error();
  StrutAppBar bar(std::move(*x));
  AppBarData data;
  data.hwnd = window;
  ASSERT_EQ(bar.message(ABM_NEW, data), 1u);
  data.rc = ScreenRect{0, 0, 800, 45};
  EXPECT_EQ(bar.message(ABM_QUERYPOS, data), 1u);
  EXPECT_EQ(data.rc, (ScreenRect{0, 0, 800, 45}));
  ASSERT_EQ(bar.message(ABM_SETPOS, data), 1u);
  EXPECT_TRUE(wait_until([&] { return work_area() == std::vector<uint32_t>{0, 45, 800, 555}; }));
  data.rc.bottom = 90;
  ASSERT_EQ(bar.message(ABM_SETPOS, data), 1u);
  EXPECT_TRUE(wait_until([&] { return work_area() == std::vector<uint32_t>{0, 90, 800, 510}; }));
  ASSERT_EQ(bar.message(ABM_REMOVE, data), 1u);
  EXPECT_TRUE(wait_until([&] { return work_area() == std::vector<uint32_t>{0, 0, 800, 600}; }));

  // A window that is not there cannot be registered.
  AppBarData gone;
  gone.hwnd = 0x7ffffff;
  EXPECT_EQ(bar.message(ABM_NEW, gone), 0u);
}

TEST(UriList, AFileEntryCounts) {
  EXPECT_TRUE(uri_list_has_file("file:///home/u/a.txt\r\n"));
  EXPECT_TRUE(uri_list_has_file("# comment\r\nhttps://x.invalid/\r\nFILE:///tmp/b\r\n"));
  EXPECT_FALSE(uri_list_has_file("https://x.invalid/a\r\n"));
  EXPECT_FALSE(uri_list_has_file("# file:///commented\r\n"));
  EXPECT_FALSE(uri_list_has_file(""));
}

// A real XDND drag of a folder is told as files while drags are watched; a
// drag of text, a press without a drag, an unwatched drag are not.
TEST(XdndFileDrags, ARealDragOfAFolderCountsAndTextDoesNot) {
  ASSERT_FALSE(kDragSource.empty()) << "the drag source was not built";
  TestDesktop d;
  ASSERT_TRUE(d.managed()) << "openbox did not start on " << d.display() << ": " << d.manager_log();
  auto x = XConnection::open(d.display());
  ASSERT_TRUE(x.has_value()) << x.error();
  auto made = XdndFileDrags::create(std::move(*x));
  ASSERT_TRUE(made.has_value()) << made.error();
  auto& drags = **made;
  drags.watch(true);
  auto watch = XConnection::open(d.display());
  ASSERT_TRUE(watch.has_value()) << watch.error();
  auto owner = [&] {
    auto& c = **watch;
    auto* r = xcb_get_selection_owner_reply(c.get(), xcb_get_selection_owner(c.get(), c.atom("XdndSelection")),
                                            nullptr);
    xcb_window_t w = r ? r->owner : 0;
    std::free(r);
    return w;
  };
  auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return d.run(args);
  };
  fs::create_directory(d.dir() + "/folder");

  struct Case {
    bool files, watched;
  };
  for (auto [files, watched] : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::string(files ? "a folder" : "text") + (watched ? "" : ", unwatched"));
    drags.watch(watched);
    std::vector<std::string> argv{kDragSource};
    if (!files) argv.push_back("--text");
    for (std::string a : {std::string("100"), std::string("100"), files ? d.dir() + "/folder" : std::string("words")})
      argv.push_back(a);
    pid_t source = d.start(argv);
    ASSERT_NE(d.client_of(**watch, source), 0u) << "the drag source showed no window";
    ASSERT_EQ(xdotool({"mousemove", "160", "160", "mousedown", "1"}), 0);
    EXPECT_FALSE(drags.files_dragged(true));  // pressed, nothing dragged yet
    bool told = false;
    for (int step = 1; step <= 12 && !told; ++step) {
      ASSERT_EQ(xdotool({"mousemove", std::to_string(160 + 20 * step), "160"}), 0);
      told = drags.files_dragged(false);
    }
    // The source took the drag either way; only files count.
    EXPECT_TRUE(wait_until([&] { return owner() != XCB_WINDOW_NONE || told; }));
    if (files && watched) EXPECT_TRUE(told || wait_until([&] { return drags.files_dragged(false); }));
    else EXPECT_FALSE(told || drags.files_dragged(false));
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    d.end(source);
    ASSERT_TRUE(wait_until([&] { return owner() == XCB_WINDOW_NONE; }));
  }

  // A later press that drags nothing is not told as a drag.
  drags.watch(true);
  ASSERT_EQ(xdotool({"mousemove", "500", "500", "mousedown", "1", "mousemove", "560", "520"}), 0);
  EXPECT_FALSE(drags.files_dragged(true));
  EXPECT_FALSE(drags.files_dragged(false));
  ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
