#pragma once
// Where a conversion writes: a free name beside the source, taken by
// creating it, then filled without following a link put in its place.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tarnel::files {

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

// A whole converted file beside its source: claims the next free
// "stem.extension", fills it and, when filling fails, removes it again and
// answers `failure` followed by the reason.
Result<std::filesystem::path> write_converted(const ConvertParts& parts, std::string_view extension,
                                              std::string_view bytes, std::string_view failure);

}  // namespace tarnel::files
