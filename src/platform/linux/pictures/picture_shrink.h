#pragma once
// A picture's rows, taken one at a time as a decoder yields them, averaged
// down to fit within a side: each shown pixel is the mean of the source
// pixels that fall on it (weighted by their alpha, so a transparent pixel
// lends no colour). Only one shown row of sums is open at a time: the
// memory kept is that of the shown picture, whatever the source's size.
#include <cstdint>
#include <vector>

#include "platform/linux/pictures/picture_check.h"

namespace tarnel::platform::linux_desktop {

// Four bytes a pixel (red, green, blue, alpha, not premultiplied), row
// after row.
struct Pixels {
  PictureSize size;
  std::vector<uint8_t> rgba;
};

// `source` scaled to fit within `side` x `side`, its proportions kept (each
// side rounded, at least 1); unchanged when it fits already.
PictureSize fit_within(PictureSize source, uint32_t side);

// `pixels` turned as a camera's orientation tag (EXIF, 1 to 8) says the
// picture is to be shown: mirrored, turned by a half or a quarter, or both.
// Any other value leaves them as they are.
Pixels oriented(Pixels pixels, int orientation);

class ShrinkingRows {
 public:
  ShrinkingRows(PictureSize source, uint32_t side);
  // The next row of the source: source.width pixels of four bytes. Rows
  // past the source's height are ignored.
  void add(const uint8_t* rgba);
  uint32_t rows_added() const { return rows_in_; }
  // The shown picture; whole once every source row was added.
  Pixels take();

 private:
  void close_row();

  PictureSize source_;
  PictureSize shown_;
  uint32_t rows_in_ = 0;
  uint32_t open_row_ = 0;        // the shown row the next source row falls on
  uint32_t rows_in_open_ = 0;    // source rows added to it so far
  std::vector<uint32_t> columns_in_;  // source columns falling on each shown column
  std::vector<uint64_t> sums_;        // per shown column: red, green, blue (each times alpha) and alpha
  Pixels out_;
};

}  // namespace tarnel::platform::linux_desktop
