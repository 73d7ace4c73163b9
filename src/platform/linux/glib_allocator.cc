#include "platform/linux/glib_allocator.h"

#include <unistd.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarnel::platform::linux_desktop {

void run_glib_on_malloc() {
  // From 2.76 on the slice allocator is malloc itself.
  if (!glib_check_version(2, 76, 0)) return;
  if (std::getenv(kGlibSliceVariable)) return;
  // The arguments as the kernel keeps them: every one ends with a NUL.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (all.empty()) return;
  if (all.back() != '\0') all.push_back('\0');
  std::vector<char*> argv;
  for (size_t at = 0; at < all.size(); at = all.find('\0', at) + 1) argv.push_back(all.data() + at);
  argv.push_back(nullptr);
  // The program by its own path, so that the process keeps its name.
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  if (setenv(kGlibSliceVariable, kGlibOnMalloc, 1) != 0) return;
  ::execv(self.c_str(), argv.data());
  // Not started again: the process goes on as it is, without the variable,
  // so that a program it starts does not take it for a setting.
  unsetenv(kGlibSliceVariable);
}

}  // namespace tarnel::platform::linux_desktop
