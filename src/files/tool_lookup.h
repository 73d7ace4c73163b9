#pragma once
// Finding the optional programs the file tools run. Every lookup reads the
// environment at the time of the call and never fails: nothing found is an
// answer. Only regular files count (links followed; a folder named like the
// program does not).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::files {

// Reads an environment variable; none when it is not set. Tests hand in
// their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvLookup process_env();

bool is_regular_file_followed(const std::filesystem::path& path);

// Windows' form: the relative path under %ProgramFiles%, %ProgramW6432% and
// %ProgramFiles(x86)%, in that order.
std::optional<std::filesystem::path> find_in_program_files(std::string_view relative, const EnvLookup& env);

// The search path's folders, split at `separator` (';' on Windows, where
// double quotes group a folder that holds one, ':' here); the first folder
// holding `file` wins.
std::optional<std::filesystem::path> find_on_path(std::string_view file, const EnvLookup& env,
                                                  char separator = ':');
std::vector<std::string> split_search_path(std::string_view value, char separator);

// The programs the file tools use, found as Debian installs them.
enum class Tool { SevenZip, Bsdtar, Ffmpeg, Soffice, Rar };
std::optional<std::filesystem::path> find_tool(Tool tool, const EnvLookup& env);

}  // namespace tarnel::files
