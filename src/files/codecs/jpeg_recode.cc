/*
 * Counts the colour components of a JPEG by walking its markers, and re-encodes a JPEG smaller.
 * The counting reads bytes only and needs no decoder. Recoding chains libvips steps that mostly
 * run when the last one, the save, pulls the pixels, so the input bytes must stay alive until
 * recode_jpeg returns.
 */
#include "files/codecs/jpeg_recode.h"

#include <vips/vips.h>

#include <algorithm>

#include "files/image/image_codec.h"
#include "files/image/image_ops.h"

namespace tarnel::files::codecs {

std::optional<int> jpeg_components(std::string_view data) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
  // Starts after the two bytes of the start-of-image marker.
  size_t p = 2;
  // The bound covers the farthest read below, byte p + 9.
  while (p + 9 < data.size()) {
    // Steps one byte over stray data and over 0xFF padding in front of a marker.
    if (byte(p) != 0xFF || byte(p + 1) == 0xFF) {
      ++p;
      continue;
    }
    uint8_t marker = byte(p + 1);
    // From the marker on, a frame header has 2 bytes of marker, 2 of length, 1 of precision, 2 of
    // height and 2 of width, which puts the component count at offset 9.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return static_cast<int>(byte(p + 9));
    // These markers stand alone, with no length field to read.
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      p += 2;
      continue;
    }
    // The length is big-endian and counts its own two bytes but not the marker. FF E0 00 10 at p =
    // 2 has length 16, so p moves to 20. Even a length of 0 moves on by 2, so the loop ends.
    p += 2 + ((static_cast<size_t>(byte(p + 2)) << 8) | byte(p + 3));
  }
  return std::nullopt;
}

namespace {

// Drops a reference when it goes out of scope.
struct ImageRef {
  VipsImage* image = nullptr;
  ~ImageRef() {
    if (image) g_object_unref(image);
  }
};

}  // namespace

std::optional<RecodedJpeg> recode_jpeg(std::string_view data, int components) {
  ensure_vips();
  ImageRef in;
  // "fail" makes the loader report damaged data as an error instead of filling in the missing
  // part.
  if (vips_jpegload_buffer(const_cast<char*>(data.data()), data.size(), &in.image, "fail", TRUE, nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  uint32_t w = vips_image_get_width(in.image), h = vips_image_get_height(in.image);
  uint32_t nw = w, nh = h;
  if (std::max(w, h) > 1600) {
    auto fitted = fit_inside({w, h}, {1600, 1600});
    nw = fitted.width;
    nh = fitted.height;
  }
  ImageRef sized;
  VipsImage* current = in.image;
  if (nw != w || nh != h) {
    // Each side has its own factor, so both land on the size fit_inside chose even where rounding
    // shifted the proportions a little.
    if (vips_resize(in.image, &sized.image, static_cast<double>(nw) / w, "vscale", static_cast<double>(nh) / h,
                    "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0) {
      vips_error_clear();
      return std::nullopt;
    }
    current = sized.image;
  }
  ImageRef coloured;
  VipsInterpretation want = components == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (vips_colourspace(current, &coloured.image, want, nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_jpegsave_buffer(coloured.image, &buffer, &length, "Q", 60, "strip", TRUE, "interlace", FALSE, nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  RecodedJpeg out{std::string(static_cast<char*>(buffer), length), static_cast<uint32_t>(vips_image_get_width(coloured.image)),
                  static_cast<uint32_t>(vips_image_get_height(coloured.image))};
  // The encoded buffer belongs to this function and is freed with g_free once the string has
  // copied it.
  g_free(buffer);
  return out;
}

}  // namespace tarnel::files::codecs
