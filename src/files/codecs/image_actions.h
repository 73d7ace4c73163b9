#pragma once
// The image operations of `file_action`, done with libvips inside the
// file codecs module (actions named img_<op>): convert to
// png, jpg, webp or bmp, shrink to half, rotate a quarter turn, remove the
// background, or put all images into one PDF. Each product is written beside
// its source under a free name; nothing is ever replaced.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <vips/vips8>

#include "files/file_message.h"

namespace tarnel::files::codecs {

// Paths are processed in order; the first failure ends the call and files
// written for earlier paths stay.
FileResult<FileToolResult> run_image_action(std::string_view op, const std::vector<std::string>& paths);

// JPEG bytes of the image flattened onto white, baseline, at `quality`.
FileResult<std::string> encode_jpeg_over_white(const vips::VImage& image, int quality);

// The extension "shrink" and "rotate" keep: jpg for jpg and jpeg, png, webp
// and bmp as they are, png for anything else.
std::string output_image_extension(const std::filesystem::path& source);

}  // namespace tarnel::files::codecs
