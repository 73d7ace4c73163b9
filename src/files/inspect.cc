/*
 * Describes paths by asking the file system and turns the answers into JSON, and likewise reports
 * which optional programs can be found. file_inspect sends each path through inspect_path and
 * to_json, keeping the order and any duplicates. A path that cannot be examined is no error: it
 * yields an entry with exists false and null for what is unknown.
 */
#include "files/inspect.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "files/file_message.h"

namespace tarnel::files {

std::string name_extension(std::string_view name) {
  auto dot = name.rfind('.');
  // For ".." the last dot is at index 1, so the test for a leading dot misses it and the name
  // needs its own check.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return "";
  std::string ext(name.substr(dot + 1));
  // The unsigned char matters: std::tolower is undefined for the negative values a plain char can
  // hold in non-ASCII names.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

namespace {

// Entries of a listing, "." and ".." not counted; none when it cannot open.
std::optional<uint32_t> count_entries(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::nullopt;
  uint64_t n = 0;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (name != "." && name != "..") ++n;
  }
  ::closedir(dir);
  // Counted in 64 bits and then capped, so a huge folder cannot wrap round to a small number.
  return static_cast<uint32_t>(std::min<uint64_t>(n, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

FileInfo inspect_path(const std::string& path) {
  FileInfo info;
  info.path = path;
  info.name = file_name_text(path);
  // "/" has no last component, so the whole path serves as its name.
  if (info.name.empty()) info.name = path;
  struct stat st {};
  // stat follows links: a link to a folder counts as a folder, and a dangling one as not existing.
  info.exists = ::stat(path.c_str(), &st) == 0;
  info.is_dir = info.exists && S_ISDIR(st.st_mode);
  if (info.is_dir) {
    // A folder leaves here with no extension or size, so "my.folder" does not get the extension
    // "folder".
    info.children = count_entries(path);
    return info;
  }
  // No extension for a path without a last component of its own.
  if (!file_name_text(path).empty()) info.ext = name_extension(info.name);
  if (info.exists) info.size = static_cast<uint64_t>(st.st_size);
  return info;
}

nlohmann::ordered_json to_json(const FileInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = info.path;
  out["name"] = info.name;
  out["ext"] = info.ext;
  out["isDir"] = info.is_dir;
  // Null keeps an unknown size apart from an empty file's 0.
  out["size"] = info.size ? nlohmann::ordered_json(*info.size) : nlohmann::ordered_json(nullptr);
  out["children"] = info.children ? nlohmann::ordered_json(*info.children) : nlohmann::ordered_json(nullptr);
  out["exists"] = info.exists;
  return out;
}

nlohmann::ordered_json file_inspect(const std::vector<std::string>& paths) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& p : paths) out.push_back(to_json(inspect_path(p)));
  return out;
}

FileToolAvailability file_tools(const EnvLookup& env) {
  // The values are matched by position and are all bools, so a changed field order would still
  // compile but mix up the tools.
  return FileToolAvailability{find_tool(Tool::Rar, env).has_value(), find_tool(Tool::SevenZip, env).has_value(),
                              find_tool(Tool::Ffmpeg, env).has_value()};
}

nlohmann::ordered_json to_json(const FileToolAvailability& tools) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["rar"] = tools.rar;
  out["sevenZip"] = tools.seven_zip;
  out["ffmpeg"] = tools.ffmpeg;
  return out;
}

}  // namespace tarnel::files
