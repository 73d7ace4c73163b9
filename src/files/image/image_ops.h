#pragma once
// Sizes and pixel operations of the image tools.
#include <cstdint>

#include <vips/vips8>

namespace tarnel::files {

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The largest size of the image's proportions inside the box: scale
// s = min(bw/W, bh/H), each side rounded half away from zero, at least 1.
PixelSize fit_inside(PixelSize image, PixelSize box);

// The image fitted inside `side` x `side` with Lanczos 3 when either side is
// longer; as it is otherwise.
vips::VImage fit_lanczos3(const vips::VImage& image, uint32_t side);

// Resized to fit inside half its size with a Lanczos filter of radius 3,
// sample layout kept; a 1x1 image comes back unchanged.
vips::VImage shrink_half(const vips::VImage& image);

// A quarter turn clockwise: pixel (x, y) goes to (H−1−y, x).
vips::VImage rotate_clockwise(const vips::VImage& image);

// Each target pixel the area-weighted mean of the source pixels under it
// (a thumbnail, not a filtered resample). Sample layout kept.
vips::VImage area_average(const vips::VImage& image, PixelSize target);

}  // namespace tarnel::files
