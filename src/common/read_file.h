#pragma once
// Reading a whole file without ever waiting on something that is not one.
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarnel {

// The whole file; only regular files count (a folder or a pipe in its place
// is an error, never a wait).
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace tarnel
