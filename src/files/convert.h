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
#include "files/convert_output.h"
#include "files/file_message.h"
#include "files/tool_lookup.h"

namespace tarnel::files {

struct ConvertContext {
  ProcessRunner& programs;
  EnvLookup env = process_env();
};

// An icon of the image (at most 256 x 256, Lanczos 3, 8-bit RGBA) under a
// free "<stem>.ico" beside it.
Result<std::filesystem::path> convert_to_icon(const std::filesystem::path& path, const ConvertParts& parts);

// The summary reply, or the error text of a call where nothing succeeded.
Result<FileToolResult> convert_files(ConvertContext& ctx, const std::string& action,
                                     const std::vector<std::string>& paths);

}  // namespace tarnel::files
