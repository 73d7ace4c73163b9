#pragma once
// Windows icons, which libvips neither reads nor writes. An icon holds
// several images; we read the largest and write one PNG-compressed image.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "files/image/raster.h"

namespace tarnel::files {

// The largest entry (then the deepest): PNG data for the caller's PNG
// decoder, or a bitmap entry decoded to RGBA.
struct IconPng {
  std::string_view png;
};
Result<std::variant<IconPng, Raster8>> decode_ico(std::string_view file, size_t max_bytes);

// Icons are at most 256 pixels a side.
constexpr uint32_t kMaxIconSide = 256;

// A one-entry icon around PNG data of a width x height image.
std::string encode_ico(std::string_view png, uint32_t width, uint32_t height);

}  // namespace tarnel::files
