#pragma once
// What the other file tools read out of an image: its size from the header,
// or its pixels for tracing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "common/result.h"
#include "files/image/raster.h"

namespace tarnel::files::codecs {

// Width and height from the image's header alone (libvips opens lazily),
// read from a descriptor that proved to be a regular file: a FIFO under an
// image's name is never waited on.
std::optional<std::pair<int, int>> image_size(const std::filesystem::path& path);

// 8-bit RGBA pixels, fitted inside `longest_side` squared (Lanczos 3) when
// larger. The error text starts with the step that failed.
Result<Raster8> rgba_pixels(const std::filesystem::path& path, uint32_t longest_side);

}  // namespace tarnel::files::codecs
