/*
 * Passes both crop commands to the codecs that file_codecs() supplies; if there are none, its
 * error text is the answer.
 */
#include "files/crop.h"

#include "files/file_codecs.h"

namespace tarnel::files {

// An ordered object, so the keys are written in this order.
nlohmann::ordered_json to_json(const CropPreview& preview) {
  return {{"dataUrl", preview.data_url}, {"width", preview.width}, {"height", preview.height}};
}

Result<CropPreview> file_crop_preview(const std::filesystem::path& path) {
  auto codecs = file_codecs();
  if (!codecs) return fail(codecs.error());
  return (*codecs)->crop_preview(path);
}

Result<FileToolResult> file_crop_apply(const std::filesystem::path& path, const CropRect& rect) {
  auto codecs = file_codecs();
  if (!codecs) return fail(codecs.error());
  return (*codecs)->crop_apply(path, rect);
}

}  // namespace tarnel::files
