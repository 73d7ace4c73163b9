/*
 * Draws the icon by sampling geometric shapes and converts it to the form the shell takes. Drawing
 * yields bottom-up BGRA rows and a 1-bit mask; conversion flips the rows, swaps the channels and
 * picks the source of alpha. Both compute the mask's row length by the same formula, so a change
 * to one must be made to the other.
 */
#include "config/app_icon.h"

#include <algorithm>
#include <cmath>

namespace tarnel {

namespace {

// The share of a pixel's 4x4 samples that fall inside a shape.
template <typename Inside>
double coverage(double px, double py, Inside inside) {
  int hits = 0;
  // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel each way, so edges get one of 17 levels.
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx)
      if (inside(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4)) ++hits;
  return hits / 16.0;
}

// A rounded rectangle (a pill).
double pill_coverage(double px, double py, double s) {
  // At size 32 the pill spans 1.92..30.08 by 9.6..22.4, with r = 6.4.
  const double left = 0.06 * s, right = 0.94 * s, top = 0.3 * s, bottom = 0.7 * s;
  const double r = (bottom - top) / 2;
  return coverage(px, py, [&](double x, double y) {
    if (y < top || y > bottom) return false;
    // Measures from the nearest point of the pill's centre line: dx is 0 along the straight part
    // and grows only in the round ends.
    double dx = x - std::clamp(x, left + r, right - r), dy = y - (top + r);
    return dx * dx + dy * dy <= r * r;
  });
}

double dot_coverage(double px, double py, double s) {
  // At size 32: centre (23.68, 16), radius 3.52, wholly inside the pill.
  const double cx = 0.74 * s, cy = 0.5 * s, r = 0.11 * s;
  return coverage(px, py, [&](double x, double y) {
    double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
  });
}

}  // namespace

IconResource app_icon_resource(uint32_t size) {
  if (size == 0) size = 32;
  IconResource icon;
  icon.width = icon.height = size;
  icon.bgra.assign(size_t(size) * size * 4, 0);
  // Rows are padded to 4 bytes: width 16 or 32 takes 4, width 33 takes 8.
  const uint32_t mask_stride = ((size + 31) / 32) * 4;
  icon.mask.assign(size_t(mask_stride) * size, 0);
  const double s = size;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      double pill = pill_coverage(x, y, s), dot = dot_coverage(x, y, s);
      // Near-black pill with a green dot, premultiplied by coverage.
      double r = 0.07 * (1 - dot) + 0.29 * dot, g = 0.07 * (1 - dot) + 0.87 * dot, b = 0.08 * (1 - dot) + 0.5 * dot;
      const uint32_t row = size - 1 - y;  // bottom-up
      uint8_t* px = &icon.bgra[(size_t(row) * size + x) * 4];
      px[0] = uint8_t(std::lround(b * 255 * pill));
      px[1] = uint8_t(std::lround(g * 255 * pill));
      px[2] = uint8_t(std::lround(r * 255 * pill));
      px[3] = uint8_t(std::lround(255 * pill));
      // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
      if (pill < 0.5) icon.mask[size_t(row) * mask_stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return icon;
}

std::optional<shell::Image> icon_to_rgba(const IconResource& icon) {
  const uint32_t w = icon.width, h = icon.height;
  // Checked before any pixel is indexed; the product is taken in size_t so that it doesn't wrap at
  // 32 bits.
  if (icon.monochrome || w == 0 || h == 0 || icon.bgra.size() < size_t(w) * h * 4) return std::nullopt;
  const uint32_t mask_stride = ((w + 31) / 32) * 4;
  bool has_alpha = false;
  // One non-zero alpha byte anywhere makes the alpha channel count for the whole image. The mask
  // is then ignored and may even be short.
  for (size_t i = 3; i < size_t(w) * h * 4; i += 4) has_alpha = has_alpha || icon.bgra[i] != 0;
  if (!has_alpha && icon.mask.size() < size_t(mask_stride) * h) return std::nullopt;

  shell::Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t row = h - 1 - y;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* src = &icon.bgra[(size_t(row) * w + x) * 4];
      uint8_t* dst = &img.rgba[(size_t(y) * w + x) * 4];
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (has_alpha) {
        dst[3] = src[3];
      } else {
        bool transparent = icon.mask[size_t(row) * mask_stride + x / 8] & (0x80 >> (x % 8));
        dst[3] = transparent ? 0 : 255;
      }
    }
  }
  return img;
}

std::optional<shell::Image> load_default_window_icon() { return icon_to_rgba(app_icon_resource(32)); }

}  // namespace tarnel
