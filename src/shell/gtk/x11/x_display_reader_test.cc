#include "shell/gtk/x11/x_display_reader.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/test_process.h"
#include "shell/gtk/x11/test_xvfb.h"

namespace tarnel::shell::gtk {
namespace {

using testing::Xvfb;

TEST(DecodePixel, TrueColourLayouts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    PixelFormat format;
    Rgba want;
  };
  const Case cases[] = {
      {"32 bits, least significant byte first (BGRX in memory)", {0x30, 0x20, 0x10, 0x00}, {}, {0x10, 0x20, 0x30}},
      {"32 bits, most significant byte first", {0x00, 0x10, 0x20, 0x30}, {32, false}, {0x10, 0x20, 0x30}},
      {"24 bits packed", {0x03, 0x02, 0x01}, {24, true}, {0x01, 0x02, 0x03}},
      // 5-6-5: full channels widen to 255, not 248 or 252.
      {"16 bits 565, white", {0xff, 0xff}, {16, true, 0xf800, 0x07e0, 0x001f}, {255, 255, 255}},
      {"16 bits 565, pure green", {0xe0, 0x07}, {16, true, 0xf800, 0x07e0, 0x001f}, {0, 255, 0}},
      {"30-bit colour narrows to 8", {0xff, 0x04, 0x00, 0x20}, {32, true, 0x3ff00000, 0x000ffc00, 0x000003ff},
       {0x80, 0x00, 0x3f}},
  };
  for (const auto& c : cases) {
    auto got = decode_pixel(c.bytes, c.format);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(DecodePixel, RefusesWhatItCannotRead) {
  EXPECT_FALSE(decode_pixel(std::vector<uint8_t>{1, 2}, PixelFormat{}));  // short image
  EXPECT_FALSE(decode_pixel(std::vector<uint8_t>{1}, PixelFormat{8}));    // palette
  EXPECT_FALSE(decode_pixel(std::vector<uint8_t>{1, 2, 3, 4}, PixelFormat{32, true, 0, 0xff00, 0xff}));
}

TEST(XDisplayReader, NoServerIsAnError) {
  EXPECT_FALSE(XDisplayReader::open(":4093"));
}

// A server of the test's own and a reader connected to it. On this shared
// machine a fresh server now and then runs but cannot be reached (another
// process's X server, starting at the same moment, took its socket): such a
// server is replaced, a few times at most.
struct Served {
  std::unique_ptr<Xvfb> server;
  Result<std::unique_ptr<XDisplayReader>> reader = fail("no server");
};
Served serve() {
  Served s;
  for (int attempt = 0; attempt < 3; ++attempt) {
    s.server = std::make_unique<Xvfb>();
    if (s.server->name().empty()) return s;
    s.reader = XDisplayReader::open(s.server->name());
    if (s.reader) return s;
    s.server.reset();
  }
  return s;
}

TEST(XDisplayReader, ReadsThePointerAndTheScreen) {
  auto served = serve();
  if (served.server && served.server->name().empty()) GTEST_SKIP() << "no Xvfb to run";
  auto& reader = served.reader;
  ASSERT_TRUE(reader) << reader.error();

  auto pointer = (*reader)->pointer();
  ASSERT_TRUE(pointer) << pointer.error();
  EXPECT_FALSE(pointer->left_button);
  EXPECT_EQ(pointer->position, (PhysicalPosition{160, 100}));  // a new server centres it

  EXPECT_EQ((*reader)->pixel({0, 0}), (Rgba{255, 255, 255, 255}));
  EXPECT_FALSE((*reader)->pixel({320, 0}));
  EXPECT_FALSE((*reader)->pixel({-1, 5}));

  auto row = (*reader)->image({300, 199}, {2048, 1});
  ASSERT_TRUE(row) << row.error();
  EXPECT_EQ(row->width, 20u);  // cut at the right edge
  EXPECT_EQ(row->height, 1u);
  ASSERT_EQ(row->rgba.size(), 80u);
  EXPECT_EQ(row->rgba[76], 255);
  EXPECT_FALSE((*reader)->image({0, 200}, {10, 1}));

  // Asked for together, each answers as it does alone.
  const PhysicalRect rects[] = {{{300, 199}, {2048, 1}}, {{0, 200}, {10, 1}}, {{0, 0}, {4, 2}}, {{5, 5}, {0, 1}}};
  auto batch = (*reader)->images(rects);
  ASSERT_EQ(batch.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    auto alone = (*reader)->image(rects[i].position, rects[i].size);
    ASSERT_EQ(bool(batch[i]), bool(alone)) << i;
    if (alone) {
      EXPECT_EQ(batch[i]->rgba, alone->rgba) << i;
    }
  }
}

// Rows asked for again while nothing was drawn cost no request; drawing on
// the screen makes the next ask read it again.
TEST(XDisplayReader, UnchangedScreenIsNotReadAgain) {
  auto served = serve();
  if (served.server && served.server->name().empty()) GTEST_SKIP() << "no Xvfb to run";
  ASSERT_TRUE(served.reader) << served.reader.error();
  auto& reader = **served.reader;
  const PhysicalRect rows[] = {{{0, 5}, {40, 1}}, {{10, 50}, {40, 1}}};
  auto first = reader.images(rows);
  ASSERT_TRUE(first[0] && first[1]);
  EXPECT_EQ(first[0]->rgba[0], 255);  // a new server's root is white
  // A notify of drawing from before the first reading may still come in:
  // wait for five quiet looks in a row.
  for (int i = 0, quiet = 0; i < 200 && quiet < 5; ++i) {
    uint64_t before = reader.image_batches();
    usleep(10'000);
    (void)reader.images(rows);
    quiet = reader.image_batches() == before ? quiet + 1 : 0;
  }
  uint64_t batches = reader.image_batches();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(reader.images(rows)[1]);
  EXPECT_EQ(reader.image_batches(), batches);

  // Other rows are read.
  const PhysicalRect other[] = {{{0, 6}, {40, 1}}};
  ASSERT_TRUE(reader.images(other)[0]);
  EXPECT_EQ(reader.image_batches(), batches + 1);

  // Another client paints the root black: the notify arrives on the
  // watcher's own time, and the reading after it sees the new pixels.
  xcb_connection_t* c = xcb_connect(served.server->name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  uint32_t black = 0;
  xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &black);
  xcb_clear_area(c, 0, root, 0, 0, 0, 0);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // processed
  bool seen = false;
  for (int i = 0; i < 500 && !seen; ++i) {
    auto now = reader.images(rows);
    seen = now[1] && now[1]->rgba[0] == 0;
    if (!seen) usleep(10'000);
  }
  EXPECT_TRUE(seen);
  xcb_disconnect(c);
}

// A window of a plain colour at (x, y) of size w x h, shown; 0 when it failed.
uint32_t colour_window(xcb_connection_t* c, uint32_t parent, int16_t x, int16_t y, uint16_t w, uint16_t h,
                       uint32_t pixel) {
  uint32_t id = xcb_generate_id(c);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  uint32_t values[] = {pixel, 1};  // background, override-redirect
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, id);
  return id;
}

// What lies behind a window is read from the window under it, where a
// compositing manager keeps it; without one, nothing is told.
TEST(XDisplayReader, ReadsWhatLiesBelowAWindow) {
  auto served = serve();
  if (served.server && served.server->name().empty()) GTEST_SKIP() << "no Xvfb to run";
  ASSERT_TRUE(served.reader) << served.reader.error();
  auto& reader = **served.reader;
  xcb_connection_t* c = xcb_connect(served.server->name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // A red window under a black one that reaches past it onto the bare root;
  // the black one holds ours, as a window manager's frame would.
  ASSERT_NE(colour_window(c, root, 0, 0, 100, 100, 0xff0000), 0u);
  uint32_t frame = colour_window(c, root, 50, 50, 120, 120, 0x000000);
  uint32_t own = colour_window(c, frame, 0, 0, 120, 120, 0x000000);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // processed
  const PhysicalPosition points[] = {{60, 60}, {99, 70}, {130, 130}};
  const std::optional<Rgba> kRed = Rgba{255, 0, 0, 255};

  // No compositing manager: covered parts are not kept.
  for (const auto& p : reader.pixels_below(own, points)) EXPECT_FALSE(p);

  auto compositor = tarnel::testing::start_test_program({{"xcompmgr"}, {{"DISPLAY", served.server->name()}}});
  ASSERT_GT(compositor, 0);
  std::vector<std::optional<Rgba>> seen;
  for (int i = 0; i < 500 && (seen.empty() || seen[0] != kRed); ++i) {
    if (i) usleep(10'000);
    seen = reader.pixels_below(own, points);
  }
  tarnel::testing::end_test_program(compositor);
  if (seen.empty() || !seen[0]) {
    xcb_disconnect(c);
    GTEST_SKIP() << "no compositing manager (xcompmgr) took the screen";
  }
  EXPECT_EQ(seen[0], kRed);
  EXPECT_EQ(seen[1], kRed);
  EXPECT_FALSE(seen[2]);  // only the root lies there
  // The screen itself shows our black there.
  EXPECT_EQ(reader.pixel({60, 60}), (Rgba{0, 0, 0, 255}));
  xcb_disconnect(c);
}

// A resting pointer is read once; real input (the XTest device, as a mouse
// is) makes the next read ask again and see where it went.
TEST(XDisplayReader, RestingPointerCostsNoRoundTrip) {
  auto served = serve();
  if (served.server && served.server->name().empty()) GTEST_SKIP() << "no Xvfb to run";
  auto& opened = served.reader;
  ASSERT_TRUE(opened) << opened.error();
  const Xvfb& server = *served.server;
  auto& reader = **opened;
  ASSERT_TRUE(reader.watching_input());

  for (int i = 0; i < 50; ++i) ASSERT_TRUE(reader.pointer());
  EXPECT_EQ(reader.pointer_queries(), 1u);

  auto xdotool = [&](const std::string& args) {
    return std::system(("DISPLAY=" + server.name() + " xdotool " + args + " >/dev/null 2>&1").c_str());
  };
  // Relative moves go through the XTest device; an absolute move is a warp,
  // which no input event tells of.
  if (xdotool("mousemove_relative -- -60 -40") != 0) GTEST_SKIP() << "no xdotool to move the pointer";
  // The events arrive on the watcher's own time.
  auto wait_for = [&](auto ok) {
    for (int i = 0; i < 500; ++i) {
      auto p = reader.pointer();
      if (p && ok(*p)) return true;
      usleep(10'000);
    }
    return false;
  };
  EXPECT_TRUE(wait_for([](const XPointer& p) { return p.position != PhysicalPosition{160, 100}; }));
  ASSERT_EQ(xdotool("mousedown 1"), 0);
  EXPECT_TRUE(wait_for([](const XPointer& p) { return p.left_button; }));
  ASSERT_EQ(xdotool("mouseup 1"), 0);
  EXPECT_TRUE(wait_for([](const XPointer& p) { return !p.left_button; }));

  // At rest again: no further requests.
  auto before = reader.pointer_queries();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(reader.pointer());
  EXPECT_LE(reader.pointer_queries(), before + 1);

  // A warp sends no input event: it is seen once the kept answer is old.
  ASSERT_EQ(xdotool("mousemove 7 9"), 0);
  EXPECT_TRUE(wait_for([](const XPointer& p) { return p.position == PhysicalPosition{7, 9}; }));
}

}  // namespace
}  // namespace tarnel::shell::gtk
