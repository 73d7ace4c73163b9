#pragma once
// Windows bitmaps, which libvips neither reads nor writes. Reads the
// uncompressed kinds (1, 4, 8, 16, 24 and 32 bits a pixel, with or without
// bit-field masks); writes 24-bit RGB or 32-bit RGBA with an alpha mask.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "files/image/raster.h"

namespace tarnel::files {

// A whole .bmp file to RGB (3 channels) or, when the file carries an alpha
// mask, RGBA. Refuses a decoded size above `max_bytes`.
Result<Raster8> decode_bmp(std::string_view file, size_t max_bytes);

// A device-independent bitmap as icons store it: no file header, twice the
// height (the image, then a 1-bit transparency mask). Always RGBA.
Result<Raster8> decode_icon_dib(std::string_view dib, size_t max_bytes);

// Grey or RGB: 24-bit; with alpha: 32-bit with a BITMAPV4 header.
std::string encode_bmp(const Raster8& image);

}  // namespace tarnel::files
