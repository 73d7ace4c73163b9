/*
 * Scales RGBA pictures down row by row and turns whole ones upright. ShrinkingRows gets its shown
 * size from fit_within, then add sums each source row into one row of alpha-weighted totals. Once
 * a source row falls on another shown row, or the last has come, close_row divides those totals
 * into the output and clears them; take hands the result over. Rows must come from top to bottom,
 * as add places them by its own count. oriented works apart from this, on a finished picture.
 */
#include "platform/linux/pictures/picture_shrink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnel::platform::linux_desktop {

namespace {

// The shown index a source index falls on: floor(i * shown / source), the
// buckets as even as whole pixels allow.
uint32_t shown_index(uint32_t i, uint32_t shown, uint32_t source) {
  // Widened to 64 bits, as the product can pass 32. Five source pixels onto two give 0, 0, 0, 1,
  // 1.
  return uint32_t(uint64_t(i) * shown / source);
}

}  // namespace

PictureSize fit_within(PictureSize source, uint32_t side) {
  uint32_t longer = std::max(source.width, source.height);
  if (longer <= side || longer == 0) return source;
  double z = double(side) / double(longer);
  // A very thin side would round to 0: 9000000 x 1 still keeps a height of 1.
  auto scaled = [z](uint32_t v) { return std::max<uint32_t>(1, uint32_t(std::lround(double(v) * z))); };
  return {std::min(side, scaled(source.width)), std::min(side, scaled(source.height))};
}

Pixels oriented(Pixels pixels, int orientation) {
  if (orientation < 2 || orientation > 8) return pixels;
  const uint32_t w = pixels.size.width, h = pixels.size.height;
  const bool turned = orientation >= 5;  // a quarter turn or a transpose: the sides swap
  Pixels out{turned ? PictureSize{h, w} : PictureSize{w, h}, std::vector<uint8_t>(pixels.rgba.size())};
  for (uint32_t y = 0; y < out.size.height; ++y)
    for (uint32_t x = 0; x < out.size.width; ++x) {
      // The source pixel shown at (x, y).
      uint32_t sx = x, sy = y;
      // w and h are the source's sides, while x and y run over the turned picture. For 6, the
      // shown top left comes from (0, h - 1), the source's bottom left.
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(&out.rgba[(size_t(y) * out.size.width + x) * 4], &pixels.rgba[(size_t(sy) * w + sx) * 4], 4);
    }
  return out;
}

ShrinkingRows::ShrinkingRows(PictureSize source, uint32_t side)
    : source_(source), shown_(fit_within(source, side)) {
  columns_in_.assign(shown_.width, 0);
  // Buckets can differ by one column, so close_row needs each one's own count.
  for (uint32_t x = 0; x < source_.width; ++x) ++columns_in_[shown_index(x, shown_.width, source_.width)];
  sums_.assign(size_t(shown_.width) * 4, 0);
  out_.size = shown_;
  out_.rgba.assign(size_t(shown_.width) * shown_.height * 4, 0);
}

void ShrinkingRows::add(const uint8_t* rgba) {
  if (rows_in_ >= source_.height) return;
  uint32_t row = shown_index(rows_in_, shown_.height, source_.height);
  if (row != open_row_) close_row();
  open_row_ = row;
  uint32_t column = 0;
  // The next source column that starts a new shown column.
  uint64_t next_start = 0;
  auto advance = [&](uint32_t x) {
    // shown_index(x) without a division per pixel.
    while (column + 1 < shown_.width && uint64_t(x) * shown_.width >= next_start) {
      ++column;
      next_start = uint64_t(column + 1) * source_.width;
    }
  };
  next_start = uint64_t(1) * source_.width;
  for (uint32_t x = 0; x < source_.width; ++x, rgba += 4) {
    advance(x);
    uint64_t* s = &sums_[size_t(column) * 4];
    uint32_t a = rgba[3];
    s[0] += uint32_t(rgba[0]) * a;
    s[1] += uint32_t(rgba[1]) * a;
    s[2] += uint32_t(rgba[2]) * a;
    s[3] += a;
  }
  ++rows_in_open_;
  ++rows_in_;
  if (rows_in_ == source_.height) close_row();
}

void ShrinkingRows::close_row() {
  if (rows_in_open_ == 0) return;
  uint8_t* out = &out_.rgba[size_t(open_row_) * shown_.width * 4];
  for (uint32_t x = 0; x < shown_.width; ++x, out += 4) {
    uint64_t* s = &sums_[size_t(x) * 4];
    uint64_t n = uint64_t(columns_in_[x]) * rows_in_open_;
    uint64_t alpha = s[3];
    // Dividing by the alpha sum undoes the weighting, rounded to nearest. With no alpha at all the
    // colour stays 0.
    if (alpha > 0)
      for (int c = 0; c < 3; ++c) out[c] = uint8_t((s[c] + alpha / 2) / alpha);
    // Alpha is averaged over all the pixels, transparent ones too: two of four opaque give (510 +
    // 2) / 4 = 128.
    out[3] = n ? uint8_t((alpha + n / 2) / n) : 0;
    s[0] = s[1] = s[2] = s[3] = 0;
  }
  rows_in_open_ = 0;
}

Pixels ShrinkingRows::take() {
  // Does nothing after a full picture; after a partial one it averages the rows the open one has
  // so far.
  close_row();
  return std::move(out_);
}

}  // namespace tarnel::platform::linux_desktop
