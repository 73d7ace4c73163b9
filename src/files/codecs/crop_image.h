#pragma once
// The crop editor's work on pixels: the reduced preview and the cut-out
// written beside the source (crop.h has the commands' contract).
#include <filesystem>

#include "common/result.h"
#include "files/crop.h"
#include "files/file_message.h"

namespace tarnel::files::codecs {

Result<CropPreview> crop_preview(const std::filesystem::path& path);
Result<FileToolResult> crop_apply(const std::filesystem::path& path, const CropRect& rect);

}  // namespace tarnel::files::codecs
