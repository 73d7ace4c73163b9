#pragma once
// Plain 8-bit pixel buffers for the work that libvips does not do for us:
// background removal, flattening, and the BMP and ICO codecs.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnel::files {

// Rows from the top, `channels` bytes per pixel (1 grey, 2 grey and alpha,
// 3 RGB, 4 RGBA).
struct Raster8 {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 4;
  std::vector<uint8_t> pixels;

  size_t pixel_count() const { return size_t{width} * height; }
  bool well_formed() const { return pixels.size() == pixel_count() * channels; }
};

}  // namespace tarnel::files
