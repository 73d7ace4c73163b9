/*
 * Walks a colon-separated list of folders from left to right and returns the path of the first
 * candidate that is a regular file this process may execute.
 */
#include "platform/linux/program_lookup.h"

#include <unistd.h>

#include <filesystem>

namespace tarnel::platform::linux_desktop {

std::optional<std::string> find_program(const std::string& search_path, const std::string& name) {
  size_t start = 0;
  // A trailing colon leaves start equal to the size for one last, empty entry; otherwise end + 1
  // passes the size and ends the loop.
  while (start <= search_path.size()) {
    size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    auto dir = search_path.substr(start, end - start);
    // An empty entry would mean the working folder: never looked in.
    if (!dir.empty() && dir.front() == '/') {
      auto candidate = std::filesystem::path(dir) / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
        return candidate.string();
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace tarnel::platform::linux_desktop
