/*
 * Checks background removal on small synthetic pictures, where the expected alpha follows from the
 * distance to a known circle. Since the call changes its raster in place, the tests build a fresh
 * image for each call and then read the alpha bytes back. The last test checks the colour
 * conversion and the median directly.
 */
#include "files/image/background_removal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "files/image/test_images.h"

namespace tarnel::files {
namespace {

using testing::disc_on_white;
using testing::make_raster;

uint8_t alpha_at(const Raster8& r, uint32_t x, uint32_t y) { return r.pixels[(size_t{y} * r.width + x) * 4 + 3]; }

// Reduces the result to success or failure; the alpha changes stay in r.
bool removed(Raster8& r) { return std::holds_alternative<std::monostate>(remove_background(r)); }

TEST(BackgroundRemoval, DiscOnWhiteKeepsTheDiscWithARimOfAtMostThreePixels) {
  const uint32_t side = 64;
  const double radius = 20, c = (side - 1) / 2.0;
  Raster8 image = disc_on_white(side, radius);
  ASSERT_TRUE(removed(image));
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      // Negative inside the disc, positive outside. Soft alpha reaches three steps from the
      // outline pixels, so beyond a margin of 4 the values must be exactly 0 or 255.
      const double from_outline = std::hypot(x - c, y - c) - radius;
      const uint8_t a = alpha_at(image, x, y);
      if (from_outline > 4) {
        EXPECT_EQ(a, 0) << x << "," << y;
      }
      if (from_outline < -4) {
        EXPECT_EQ(a, 255) << x << "," << y;
      }
      if (a != 0 && a != 255) {
        EXPECT_LE(std::abs(from_outline), 4.0) << x << "," << y;
      }
    }
  }
}

TEST(BackgroundRemoval, NoBackgroundOrTooBig) {
  // The fill takes all 2000 pixels, more than the 1990 allowed at this size.
  Raster8 one_colour = make_raster(50, 40, 4, [](uint32_t, uint32_t, int) -> uint8_t { return 200; });
  Raster8 narrow = make_raster(7, 100, 4, [](uint32_t x, uint32_t, int) -> uint8_t { return x * 30; });
  // The size test comes before any pixel is read.
  Raster8 huge{6001, 6000, 4, {}};
  EXPECT_EQ(std::get<BackgroundFailure>(remove_background(one_colour)), BackgroundFailure::NoBackground);
  EXPECT_EQ(std::get<BackgroundFailure>(remove_background(narrow)), BackgroundFailure::NoBackground);
  EXPECT_EQ(std::get<BackgroundFailure>(remove_background(huge)), BackgroundFailure::TooBig);
}

TEST(BackgroundRemoval, SmallSpecksGoAndAnEnclosedHoleStays) {
  // A dark ring (outer radius 20, inner 10) with white inside, and a 2x2
  // speck in a corner region.
  const double c = 31.5;
  Raster8 image = make_raster(64, 64, 4, [&](uint32_t x, uint32_t y, int ch) -> uint8_t {
    if (ch == 3) return 255;
    const double d = std::hypot(x - c, y - c);
    const bool ring = d <= 20 && d >= 10;
    // Its 4 pixels are below the minimum region size, which is 12 for a 64 x 64 picture.
    const bool speck = x >= 4 && x <= 5 && y >= 4 && y <= 5;
    return ring || speck ? 30 : 250;
  });
  ASSERT_TRUE(removed(image));
  EXPECT_EQ(alpha_at(image, 4, 4), 0);
  EXPECT_EQ(alpha_at(image, 5, 5), 0);
  // The hole has the background's colour, but the fill cannot cross the dark ring, so it stays
  // subject.
  EXPECT_EQ(alpha_at(image, 31, 31), 255);  // the hole
  EXPECT_EQ(alpha_at(image, 31, 31 - 15), 255);  // the ring
  EXPECT_EQ(alpha_at(image, 0, 63), 0);
}

TEST(BackgroundRemoval, InputAlphaCapsTheResult) {
  Raster8 image = disc_on_white(64, 20, 100);
  ASSERT_TRUE(removed(image));
  // Full computed alpha keeps the input value: 100 * 255 / 255 = 100. Near the rim it may be
  // lower, hence the looser check below.
  EXPECT_EQ(alpha_at(image, 32, 32), 100);
  for (uint32_t i = 0; i < 64 * 64; ++i) {
    const bool in_disc = std::hypot(i % 64 - 31.5, i / 64 - 31.5) <= 20;
    if (in_disc) {
      EXPECT_LE(image.pixels[4 * i + 3], 100);
    }
  }
}

TEST(BackgroundRemoval, LabAndMedianHelpers) {
  const LinearTable table = make_linear_table();
  const LabTriple white = linear_rgb_to_lab(255, 255, 255, table);
  EXPECT_NEAR(white[0], 100.0f, 0.01f);
  EXPECT_NEAR(white[1], 0.0f, 0.01f);
  EXPECT_NEAR(white[2], 0.0f, 0.01f);
  // Black takes the linear branch of lab_f, where 116 * 16 / 116 - 16 is 0.
  EXPECT_NEAR(linear_rgb_to_lab(0, 0, 0, table)[0], 0.0f, 0.01f);
  const LabTriple red = linear_rgb_to_lab(255, 0, 0, table);
  EXPECT_NEAR(red[0], 53.24f, 0.05f);
  EXPECT_NEAR(red[1], 80.09f, 0.1f);
  // An even count takes the upper middle value.
  EXPECT_EQ(median_lab_channel({{4, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}}, 0), 3.0f);
}

}  // namespace
}  // namespace tarnel::files
