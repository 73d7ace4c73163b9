#pragma once
// The image operations of `file_action` (actions named img_<op>): convert to
// png, jpg, webp or bmp, shrink to half, rotate a quarter turn, remove the
// background, or put all images into one PDF. Each product is written beside
// its source under a free name; nothing is ever replaced. The work is done in
// the file codecs module (file_codecs.h).
#include <string>
#include <string_view>
#include <vector>

#include "files/file_message.h"

namespace tarnel::files {

// Paths are processed in order; the first failure ends the call and files
// written for earlier paths stay.
FileResult<FileToolResult> run_image_action(std::string_view op, const std::vector<std::string>& paths);

}  // namespace tarnel::files
