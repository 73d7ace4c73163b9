#pragma once
// The decoders behind check_picture (picture_check.h), one per format. Each
// reads the size from the header, refuses a size past `max_pixels` before
// it allocates for pixels, then decodes to the end of the bytes.
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"
#include "platform/linux/pictures/picture_check.h"

namespace tarnel::platform::linux_desktop {

// libpng: every row of every pass, then the chunks up to IEND.
Result<PictureSize> decode_png(std::span<const uint8_t> bytes, uint64_t max_pixels);
// libjpeg: every scan and its end marker. The picture is scaled down by
// eight as it is decoded, which reads all the coded data but keeps a small
// output; a progressive picture of more than kMaxJpegScans scans is refused
// (each scan passes over the whole picture).
inline constexpr int kMaxJpegScans = 100;
Result<PictureSize> decode_jpeg(std::span<const uint8_t> bytes, uint64_t max_pixels);
// libwebp: the whole container, every frame of an animation there, and the
// first frame decoded (scaled down likewise).
Result<PictureSize> decode_webp(std::span<const uint8_t> bytes, uint64_t max_pixels);
// gdk-pixbuf's loader of `type` ("gif" or "bmp"): the whole bytes, every
// frame of a GIF there, every row of a BMP.
Result<PictureSize> decode_by_pixbuf(const char* type, std::span<const uint8_t> bytes, uint64_t max_pixels);

// The error for a size past the budget, the same from every decoder.
std::string too_many_pixels(uint64_t width, uint64_t height);

}  // namespace tarnel::platform::linux_desktop
