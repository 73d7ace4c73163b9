#pragma once
// img_ico: an icon of the image (at most 256 x 256, Lanczos 3, 8-bit RGBA)
// under a free "<stem>.ico" beside it.
#include <filesystem>

#include "common/result.h"
#include "files/convert.h"

namespace tarnel::files::codecs {

Result<std::filesystem::path> convert_to_icon(const std::filesystem::path& path, const ConvertParts& parts);

}  // namespace tarnel::files::codecs
