#pragma once
// Small generated pictures for the image tests.
#include <cstdint>
#include <functional>

#include "files/image/raster.h"

namespace tarnel::testing {

// A w x h image of `channels` bytes a pixel, each byte from fn(x, y, c).
inline files::Raster8 make_raster(uint32_t w, uint32_t h, int channels,
                                  const std::function<uint8_t(uint32_t, uint32_t, int)>& fn) {
  files::Raster8 r{w, h, channels, std::vector<uint8_t>(size_t{w} * h * channels)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) r.pixels[(size_t{y} * w + x) * channels + c] = fn(x, y, c);
  return r;
}

// A dark disc of radius r centred in a white square of side `side` (RGBA).
inline files::Raster8 disc_on_white(uint32_t side, double r, uint8_t disc_alpha = 255) {
  const double c = (side - 1) / 2.0;
  return make_raster(side, side, 4, [&](uint32_t x, uint32_t y, int ch) -> uint8_t {
    const bool inside = (x - c) * (x - c) + (y - c) * (y - c) <= r * r;
    if (ch == 3) return inside ? disc_alpha : 255;
    return inside ? 40 : 255;
  });
}

}  // namespace tarnel::testing
