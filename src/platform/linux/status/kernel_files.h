#pragma once
// The kernel's one-value files (/sys attributes): their first line.
#include <filesystem>
#include <string>

namespace tarnel::platform::linux_desktop {

// The first line without its line end; empty when the file cannot be read.
std::string first_line(const std::filesystem::path& file);

}  // namespace tarnel::platform::linux_desktop
