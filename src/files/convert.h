#pragma once
// `file_convert`: one conversion over a list of files, answered in plain
// Indonesian with one summary. Each file is converted on its own: one
// failure does not stop the others. PDF pages are rendered by poppler's
// pdftoppm (pdf_pages.h), office documents by Word or LibreOffice
// (office_convert.h).
//
// Runs on a blocking worker; programs that can hang have time limits.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/process_runner.h"
#include "common/result.h"
#include "files/file_message.h"
#include "files/tool_lookup.h"

namespace tarnel::files {

struct ConvertContext {
  ProcessRunner& programs;
  EnvLookup env = process_env();
};

// A source's folder (empty when none), stem and lower-case extension.
struct ConvertParts {
  std::filesystem::path folder;
  std::string stem;
  std::optional<std::string> extension;
};
ConvertParts convert_path_parts(const std::filesystem::path& path);

// "name.ext", "name (2).ext", "name (3).ext", ...: the first free one, taken
// by creating it (an empty file, or a folder when `folder_kind`). An error
// text when creating fails for another reason than a clash.
Result<std::filesystem::path> claim_convert_path(const std::filesystem::path& folder, std::string_view name,
                                                 std::string_view extension, bool folder_kind = false);

// Fills a file this call claimed, never through a link put at its name.
Status write_claimed(const std::filesystem::path& path, std::string_view bytes);

// An icon of the image (at most 256 x 256, Lanczos 3, 8-bit RGBA) under a
// free "<stem>.ico" beside it.
Result<std::filesystem::path> convert_to_icon(const std::filesystem::path& path, const ConvertParts& parts);

// The summary reply, or the error text of a call where nothing succeeded.
Result<FileToolResult> convert_files(ConvertContext& ctx, const std::string& action,
                                     const std::vector<std::string>& paths);

}  // namespace tarnel::files
