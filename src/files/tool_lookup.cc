/*
 * Finds programs by building candidate paths from environment variables and testing each with stat
 * until one is a regular file. find_tool tries a tool's names through find_on_path, which takes
 * its folders from split_search_path; find_in_program_files is a separate route over fixed
 * variables. The environment comes in as a function, so no lookup here depends on the real one
 * unless process_env is passed.
 */
#include "files/tool_lookup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <initializer_list>

namespace tarnel::files {

namespace fs = std::filesystem;

EnvLookup process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

bool is_regular_file_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<fs::path> find_in_program_files(std::string_view relative, const EnvLookup& env) {
  for (const char* var : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
    auto base = env(var);
    if (!base) continue;
    fs::path candidate = fs::path(*base) / fs::path(std::string(relative));
    if (is_regular_file_followed(candidate)) return candidate;
  }
  return std::nullopt;
}

// Quotes are dropped, not kept: with ';', the value a;"b;c" gives "a" and "b;c". An unclosed quote
// takes in the rest of the value.
std::vector<std::string> split_search_path(std::string_view value, char separator) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (char c : value) {
    // Windows groups a folder with a semicolon in double quotes; a POSIX
    // search path has no quoting.
    if (separator == ';' && c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // The last entry has no separator after it. An empty value therefore gives one empty entry, not
  // an empty list.
  out.push_back(std::move(current));
  return out;
}

std::optional<fs::path> find_on_path(std::string_view file, const EnvLookup& env, char separator) {
  auto value = env("PATH");
  if (!value) return std::nullopt;
  for (const auto& folder : split_search_path(*value, separator)) {
    // An empty entry means the working folder, where anyone may drop a
    // program: skipped.
    if (folder.empty()) continue;
    fs::path candidate = fs::path(folder) / fs::path(std::string(file));
    if (is_regular_file_followed(candidate)) return candidate;
  }
  return std::nullopt;
}

// Name order beats folder order: a 7zz in the last folder is chosen over a 7z in the first.
std::optional<fs::path> find_tool(Tool tool, const EnvLookup& env) {
  auto first_of = [&](std::initializer_list<std::string_view> names) -> std::optional<fs::path> {
    for (auto name : names)
      if (auto p = find_on_path(name, env)) return p;
    return std::nullopt;
  };
  switch (tool) {
    case Tool::SevenZip: return first_of({"7zz", "7z"});
    case Tool::Bsdtar: return first_of({"bsdtar"});
    case Tool::Ffmpeg: return first_of({"ffmpeg"});
    case Tool::Soffice: return first_of({"soffice", "libreoffice"});
    case Tool::Rar: return first_of({"rar"});
  }
  return std::nullopt;
}

}  // namespace tarnel::files
