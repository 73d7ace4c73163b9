/*
 * Reads one line through an ifstream; a failed open leaves the string empty, without throwing.
 */
#include "platform/linux/status/kernel_files.h"

#include <fstream>

namespace tarnel::platform::linux_desktop {

std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace tarnel::platform::linux_desktop
