#pragma once
// `file_inspect` and `file_tools`: what the dragged paths are and which
// optional programs are here, so the page offers only actions that can run.
// Read-only; nothing is kept between calls.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/tool_lookup.h"

namespace tarnel::files {

struct FileInfo {
  std::string path;
  std::string name;
  std::string ext;
  bool is_dir = false;
  std::optional<uint64_t> size;
  std::optional<uint32_t> children;
  bool exists = false;
};

FileInfo inspect_path(const std::string& path);
// The lower-cased extension of a name: after its last dot; empty without a
// dot, with only a leading dot, for "..", or after a trailing dot.
std::string name_extension(std::string_view name);

nlohmann::ordered_json to_json(const FileInfo& info);
nlohmann::ordered_json file_inspect(const std::vector<std::string>& paths);

struct FileToolAvailability {
  bool rar = false, seven_zip = false, ffmpeg = false;
};
FileToolAvailability file_tools(const EnvLookup& env);
nlohmann::ordered_json to_json(const FileToolAvailability& tools);

}  // namespace tarnel::files
