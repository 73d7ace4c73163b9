#pragma once
// Writing and reading small generated pictures in the file-tool tests.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/image/image_codec.h"
#include "files/image/test_images.h"

namespace tarnel::testing {

// Encoded by the path's extension (PNG keeps 8-bit alpha, JPEG at 90).
inline void write_image(const std::filesystem::path& path, const files::Raster8& raster) {
  files::ensure_vips();
  auto bytes = files::encode_image(files::from_raster(raster), files::lower_extension(path),
                                   files::SaveOptions{.jpeg_quality = 90});
  ASSERT_TRUE(bytes) << bytes.error();
  put(path, *bytes);
}

// A w x h opaque RGB picture with a gradient.
inline files::Raster8 gradient(uint32_t w, uint32_t h) {
  return make_raster(w, h, 3, [](uint32_t x, uint32_t y, int c) -> uint8_t { return (x * 7 + y * 3 + c * 40) & 0xff; });
}

// Decoded whole as 8-bit samples, or a failed assertion.
inline files::Raster8 read_image(const std::filesystem::path& path) {
  auto image = files::open_image(path, files::Access::Random);
  EXPECT_TRUE(image) << path << ": " << (image ? "" : image.error());
  if (!image) return {};
  return *files::to_raster(files::to_8bit(*image));
}

}  // namespace tarnel::testing
