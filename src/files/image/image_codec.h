#pragma once
// Reading and writing image files through libvips, plus our own BMP and ICO
// codecs. The decoder is chosen by the file's extension, never by sniffing
// the content, and an image whose pixels would need more than
// kMaxDecodeBytes is refused before anything is decoded.
//
// Images come back as lazy libvips pipelines: nothing is decoded until a
// writer pulls the pixels, so a conversion streams from file to file. All
// functions are safe to call from several worker threads at once.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <vips/vips8>

#include "common/result.h"
#include "files/image/raster.h"

namespace tarnel::files {

constexpr size_t kMaxDecodeBytes = size_t{512} << 20;

// Sequential images can be read once from top to bottom (conversion,
// shrinking); random ones anywhere (rotation, cropping), and are decoded
// into memory first.
enum class Access { Sequential, Random };

// Sets libvips up once for the process (no operation cache: it would keep a
// file's old pixels after the file changed).
void ensure_vips();

// The lower-cased text after the last dot of the file name, unless that dot
// leads the name; empty when there is none.
std::string lower_extension(const std::filesystem::path& path);

// Decodes by extension to 1 to 4 bands (grey, grey and alpha, RGB, RGBA) of
// 8-bit, 16-bit or float samples in sRGB. An error is the decoder's text.
Result<vips::VImage> open_image(const std::filesystem::path& path, Access access);

bool has_alpha(const vips::VImage& image);

// Sample depth to 8 bits: 16-bit values rounded from v/257, float values
// from v·255 clamped to 0..1.
vips::VImage to_8bit(const vips::VImage& image);
// 8-bit RGBA: grey spread to RGB, a missing alpha opaque.
vips::VImage to_rgba8(const vips::VImage& image);
// 8-bit RGB (or grey) with the alpha dropped, colours unchanged.
vips::VImage drop_alpha_8bit(const vips::VImage& image);
// 8-bit RGB: each channel c with alpha a becomes (c·a + (255−a)·255) / 255,
// rounded down.
vips::VImage flatten_over_white(const vips::VImage& image);

// Pixels to and from our 8-bit buffers.
Result<Raster8> to_raster(const vips::VImage& image8);
vips::VImage from_raster(const Raster8& raster);

struct SaveOptions {
  int jpeg_quality = 75;
  bool png_adaptive_filters = false;
};

// Encodes in the format the extension names (png, jpg/jpeg, webp, bmp, ico,
// gif, tif/tiff), each in its defaults but for `options`: JPEG 8-bit without
// alpha, WebP lossless, BMP and ICO 8-bit. Writes to `fd` (our own fresh
// file). An error is the encoder's text.
Status save_image(const vips::VImage& image, std::string_view extension, int fd, const SaveOptions& options);
// The same into memory.
Result<std::string> encode_image(const vips::VImage& image, std::string_view extension, const SaveOptions& options);

// libvips's pending error text, cleared.
std::string take_vips_error(const vips::VError& error);

}  // namespace tarnel::files
