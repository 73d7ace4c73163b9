#pragma once
// Whether bytes from another program are a whole picture the page can show
// and afford: a PNG, JPEG, GIF, WebP or BMP that a decoder reads to its end,
// within a pixel budget. What merely begins like a picture ("BM" text, a
// header alone, a file cut short) is refused, and so is a picture whose
// header claims more pixels than kMaxPicturePixels, before a pixel of it is
// allocated: the page's web process would decode it at 4 bytes a pixel.
//
// Each format goes to its own decoder (picture_decoders.h): libpng, libjpeg,
// libwebp, and gdk-pixbuf's GIF and BMP loaders, no other loader asked.
// PNG, JPEG and WebP are decoded into one row or a picture scaled down;
// gdk-pixbuf's loaders hold the whole picture, within the budget. A check
// costs about a millisecond for a common cover and up to a few hundred at
// the budget: art changes rarely, and the callers check each picture once.
// Safe to call from any thread.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// 3000 x 3000 is the largest cover the music stores deliver; at 4 bytes a
// pixel that is 36 MB in the web process. A budget in pixels rather than
// sides lets a wide picture of the same area through.
inline constexpr uint64_t kMaxPicturePixels = 3000u * 3000u;
// What a decoder is handed at most; the readers and fetchers of art take no
// more either.
inline constexpr size_t kMaxPictureBytes = 16u << 20;

struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The picture's size once decoded to its end; an error when the bytes are
// not a whole PNG, JPEG, GIF, WebP or BMP, or are past either bound.
Result<PictureSize> check_picture(std::span<const uint8_t> bytes);

}  // namespace tarnel::platform::linux_desktop
