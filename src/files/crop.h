#pragma once
// The crop editor's two commands: a reduced preview of the image with the
// source's pixel size, and the cut-out written beside the source. Both
// answer in plain Indonesian text.
#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "files/file_message.h"

namespace tarnel::files {

// Previews are at most this many pixels on their longer side.
constexpr uint32_t kCropPreviewSide = 1100;

struct CropPreview {
  std::string data_url;
  uint32_t width = 0;  // of the source, not of the preview
  uint32_t height = 0;
};
// {"dataUrl", "width", "height"}.
nlohmann::ordered_json to_json(const CropPreview& preview);

struct CropRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

Result<CropPreview> file_crop_preview(const std::filesystem::path& path);
// The message is the text "Disimpan: <name> (w×h)".
Result<FileToolResult> file_crop_apply(const std::filesystem::path& path, const CropRect& rect);

}  // namespace tarnel::files
