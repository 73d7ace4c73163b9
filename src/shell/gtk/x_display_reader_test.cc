#include "shell/gtk/x_display_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel::shell::gtk {
namespace {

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

}  // namespace
}  // namespace tarnel::shell::gtk
