/*
 * Checks pixel decoding on byte arrays, and the reader itself against an Xvfb server started for
 * the test. The expected numbers rest on that server's screen being 320 by 200 with a white root
 * window.
 */
#include "shell/gtk/x_display_reader.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/gtk/test_xvfb.h"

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
  // In the 30-bit case the bytes form 0x200004ff: red is 0x200, green 1 and blue 0xff, and
  // dropping two bits from each leaves 0x80, 0 and 0x3f.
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
  // Relies on no X server running as display 4093.
  EXPECT_FALSE(XDisplayReader::open(":4093"));
}

TEST(XDisplayReader, ReadsThePointerAndTheScreen) {
  Xvfb server;
  if (server.name().empty()) GTEST_SKIP() << "no Xvfb to run";
  auto reader = XDisplayReader::open(server.name());
  ASSERT_TRUE(reader) << reader.error();

  auto pointer = (*reader)->pointer();
  ASSERT_TRUE(pointer) << pointer.error();
  EXPECT_FALSE(pointer->left_button);
  EXPECT_EQ(pointer->position, (PhysicalPosition{160, 100}));  // a new server centres it

  EXPECT_EQ((*reader)->pixel({0, 0}), (Rgba{255, 255, 255, 255}));
  // Columns run from 0 to 319, so 320 is the first one past the right edge.
  EXPECT_FALSE((*reader)->pixel({320, 0}));
  EXPECT_FALSE((*reader)->pixel({-1, 5}));

  // Starts 20 columns before the right edge in the last row, so 2048 is cut to 20 pixels, or 80
  // bytes; byte 76 is the red of the last pixel.
  auto row = (*reader)->image({300, 199}, {2048, 1});
  ASSERT_TRUE(row) << row.error();
  EXPECT_EQ(row->width, 20u);  // cut at the right edge
  EXPECT_EQ(row->height, 1u);
  ASSERT_EQ(row->rgba.size(), 80u);
  EXPECT_EQ(row->rgba[76], 255);
  // Row 200 is just below the screen: nothing is left after cutting, which is an error and not an
  // empty image.
  EXPECT_FALSE((*reader)->image({0, 200}, {10, 1}));
}

}  // namespace
}  // namespace tarnel::shell::gtk
