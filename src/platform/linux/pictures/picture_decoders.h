#pragma once
// The decoders behind still_picture (picture_check.h), one per format. Each
// reads the size from the header, refuses a size past `max_pixels` before
// it allocates for pixels, then decodes the whole first frame and nothing
// after it, handing back the frame averaged down to fit within `side`.
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"
#include "platform/linux/pictures/picture_check.h"
#include "platform/linux/pictures/picture_shrink.h"

namespace tarnel::platform::linux_desktop {

struct DecodeBounds {
  uint64_t max_pixels = kMaxPicturePixels;
  uint32_t side = kMaxStillSide;
};

struct DecodedFrame {
  PictureSize source;
  Pixels shown;
};

// libpng: every row of every pass, then the chunks up to IEND (an animated
// PNG's frames are chunks of its own there, skipped unread).
Result<DecodedFrame> decode_png(std::span<const uint8_t> bytes, DecodeBounds bounds);
// libjpeg: every scan and its end marker, scaled down by up to eight as it
// is decoded (which reads all the coded data). A progressive picture of
// more than kMaxJpegScans scans is refused (each scan passes over the whole
// picture).
inline constexpr int kMaxJpegScans = 100;
Result<DecodedFrame> decode_jpeg(std::span<const uint8_t> bytes, DecodeBounds bounds);
// libwebp: the chunks up to the first frame, which is decoded; for an
// animation, that frame drawn on its canvas.
Result<DecodedFrame> decode_webp(std::span<const uint8_t> bytes, DecodeBounds bounds);
// Our own: the blocks up to the first frame, whose codes are decoded to
// its last pixel; invalid codes are refused.
Result<DecodedFrame> decode_gif(std::span<const uint8_t> bytes, DecodeBounds bounds);
// gdk-pixbuf's BMP loader: every row.
Result<DecodedFrame> decode_bmp(std::span<const uint8_t> bytes, DecodeBounds bounds);

// The PNG of `pixels`: without an alpha channel when every pixel is opaque.
Result<std::vector<uint8_t>> encode_png(const Pixels& pixels);
// The JPEG of `pixels`, their alpha left out. At the side shown, this
// quality does not show from the picture; a photo's PNG there is five to
// six times as large.
inline constexpr int kStillJpegQuality = 90;
Result<std::vector<uint8_t>> encode_jpeg(const Pixels& pixels);

// The error for a size past the budget, the same from every decoder.
std::string too_many_pixels(uint64_t width, uint64_t height);

}  // namespace tarnel::platform::linux_desktop
