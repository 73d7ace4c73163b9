#pragma once
// The image and PDF code of the file tools lives in a module of its own
// (tarnel_file_codecs.so, beside the executable), opened on the first file
// command that needs it: libvips and qpdf bring about a hundred libraries
// with them, which an idle tarnel should not map.
//
// The module is ours and built with the executable, so the table holds C++
// types; `kFileCodecsVersion` guards against a module left over from another
// build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "files/convert.h"
#include "files/crop.h"
#include "files/file_message.h"
#include "files/image/raster.h"
#include "files/qpdf/qpdf_document.h"

namespace tarnel::files {

// Raised whenever a member or its meaning changes.
inline constexpr uint32_t kFileCodecsVersion = 1;

// The module's file name, looked up only in the executable's own folder.
inline constexpr const char* kFileCodecsModule = "tarnel_file_codecs.so";
// The module's one exported function: `const void* tarnel_file_codecs()`, the table.
inline constexpr const char* kFileCodecsEntry = "tarnel_file_codecs";

struct FileCodecs {
  uint32_t version = kFileCodecsVersion;
  size_t size = sizeof(FileCodecs);

  // img_<op> over the paths (see image_actions.h).
  FileResult<FileToolResult> (*image_action)(std::string_view op, const std::vector<std::string>& paths);
  // An icon under a free "<stem>.ico" beside the image.
  Result<std::filesystem::path> (*convert_to_icon)(const std::filesystem::path& path, const ConvertParts& parts);
  Result<CropPreview> (*crop_preview)(const std::filesystem::path& path);
  Result<FileToolResult> (*crop_apply)(const std::filesystem::path& path, const CropRect& rect);
  // 8-bit RGBA pixels of the image fitted inside `longest_side` squared
  // (Lanczos 3); the error text says which step failed.
  Result<Raster8> (*rgba_pixels)(const std::filesystem::path& path, uint32_t longest_side);
  // Width and height from the image's header; none when it cannot be read.
  std::optional<std::pair<int, int>> (*image_size)(const std::filesystem::path& path);

  std::optional<std::vector<double>> (*pdf_page_widths)(std::FILE* stream, const std::string& name);
  std::optional<uint64_t> (*pdf_page_count)(std::FILE* stream, const std::string& name);
  // The PDF with its photos re-encoded smaller.
  qpdf::Shrunk (*pdf_shrink)(std::FILE* stream, const std::string& name);
};

// The module's table, opened on the first call; every later call answers
// the same (a module that failed to load is not tried again). The error
// text names the module and why it could not be used. Safe from any thread.
Result<const FileCodecs*> file_codecs();

// Opens the module at `path` (whole, never from a search path) and checks
// its table. Exposed for the tests of a missing or foreign module.
Result<const FileCodecs*> load_file_codecs(const std::filesystem::path& path);

}  // namespace tarnel::files
