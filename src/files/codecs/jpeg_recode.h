#pragma once
// Re-encoding a PDF's photos: decode a JPEG, fit it inside a box and encode
// it again as a baseline JPEG. libvips does the work (set up once by the
// image tools) and is safe to use from several workers at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::files::codecs {

// The colour components of a JPEG's first frame (a start-of-frame marker:
// 0xC0-0xCF except 0xC4, 0xC8, 0xCC); none when no frame header is found.
std::optional<int> jpeg_components(std::string_view data);

struct RecodedJpeg {
  std::string data;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The JPEG scaled to fit 1600 x 1600 (bilinear) when larger and encoded at
// quality 60, as grey for one component and RGB for three. None when it
// cannot be decoded.
std::optional<RecodedJpeg> recode_jpeg(std::string_view data, int components);

}  // namespace tarnel::files::codecs
