/*
 * Checks the size rule on a table of cases, and the shrinking, turning and averaging on tiny
 * rasters whose results can be worked out by hand. Images are made with from_raster and read back
 * with to_raster, so the tests also lean on the codec's buffer conversions.
 */
#include "files/image/image_ops.h"

#include <gtest/gtest.h>

#include "files/image/image_codec.h"
#include "files/image/test_images.h"

namespace tarnel::files {
namespace {

using testing::make_raster;

struct FitCase {
  PixelSize image, box, expected;
};

TEST(ImageOps, FitInsideRoundsHalvesAwayAndKeepsAtLeastOne) {
  const FitCase cases[] = {
      {{5, 4}, {2, 2}, {2, 2}},            // scale 0.4: 2 x 1.6
      {{4000, 3000}, {1100, 1100}, {1100, 825}},
      {{1101, 10}, {1100, 1100}, {1100, 10}},  // 9.99 rounds to 10
      {{1000, 1}, {500, 1}, {500, 1}},       // 0.5 stays at least 1
      {{3, 1}, {1, 1}, {1, 1}},
      {{5, 3}, {2, 1}, {2, 1}},              // scale 1/3: 1.67 -> 2, 1
  };
  for (const auto& c : cases) {
    const PixelSize got = fit_inside(c.image, c.box);
    EXPECT_EQ(got, c.expected) << c.image.width << "x" << c.image.height;
  }
}

TEST(ImageOps, ShrinkHalvesAndLeavesOnePixelAlone) {
  ensure_vips();
  auto five_by_four = from_raster(make_raster(5, 4, 3, [](uint32_t x, uint32_t y, int) -> uint8_t { return x * y; }));
  // The box is 2 x 2 and the scale 0.4, so the height of 1.6 rounds up to 2.
  auto small = shrink_half(five_by_four);
  EXPECT_EQ(small.width(), 2);
  EXPECT_EQ(small.height(), 2);
  auto one = from_raster(make_raster(1, 1, 4, [](uint32_t, uint32_t, int c) -> uint8_t { return 10 + c; }));
  auto same = shrink_half(one);
  EXPECT_EQ(same.width(), 1);
  EXPECT_EQ(to_raster(same)->pixels, (std::vector<uint8_t>{10, 11, 12, 13}));
}

TEST(ImageOps, RotationMovesPixelsClockwiseAndFourTurnsGiveTheOriginal) {
  ensure_vips();
  // The twelve bytes are all different, so a misplaced pixel or swapped channel shows.
  const Raster8 source = make_raster(3, 2, 2, [](uint32_t x, uint32_t y, int c) -> uint8_t {
    return static_cast<uint8_t>(10 * y + x + 100 * c);
  });
  auto turned = to_raster(rotate_clockwise(from_raster(source)));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width, 2u);
  // In the turned image, source pixel (2, 0) sits in column 1 of row 2, at byte (2·2 + 1)·2 = 10.
  EXPECT_EQ(turned->height, 3u);
  // (x, y) of a W x H image goes to (H-1-y, x).
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      EXPECT_EQ(turned->pixels[(x * 2 + (1 - y)) * 2], 10 * y + x);
  // The loop above looks at the first channel only; this comparison covers both.
  vips::VImage image = from_raster(source);
  for (int i = 0; i < 4; ++i) image = rotate_clockwise(image);
  EXPECT_EQ(to_raster(image)->pixels, source.pixels);
}

TEST(ImageOps, AreaAverageWeighsTheSourceAreaUnderEachPixel) {
  ensure_vips();
  // 3 -> 2 columns: each target pixel covers one and a half source pixels.
  auto row = from_raster(make_raster(3, 1, 1, [](uint32_t x, uint32_t, int) -> uint8_t { return x * 90; }));
  auto out = to_raster(area_average(row, {2, 1}));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixels, (std::vector<uint8_t>{30, 150}));  // (0 + 45) / 1.5, (45 + 180) / 1.5
  // Here no source pixel is split: the top left cell is the mean of 0, 10, 10 and 20.
  auto block = from_raster(make_raster(4, 4, 1, [](uint32_t x, uint32_t y, int) -> uint8_t { return (x + y) * 10; }));
  EXPECT_EQ(to_raster(area_average(block, {2, 2}))->pixels, (std::vector<uint8_t>{10, 30, 30, 50}));
}

}  // namespace
}  // namespace tarnel::files
