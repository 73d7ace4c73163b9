/*
 * Picks a per-user path and passes it to one check, which creates the folder or accepts an
 * existing one only if it is private.
 */
#include "common/user_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "common/os_error.h"

namespace tarnel {

Result<std::filesystem::path> user_temp_dir(std::string_view identifier) {
  std::filesystem::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value takes the fallback.
  if (runtime && *runtime == '/') {
    dir = std::filesystem::path(runtime) / std::string(identifier);
  } else {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    dir = base / fmt::format("{}-{}", identifier, geteuid());
  }
  return private_folder(dir);
}

Result<std::filesystem::path> private_folder(const std::filesystem::path& dir) {
  // An existing entry is no failure yet; the checks below judge it.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  struct stat st{};
  // lstat does not follow a link, so a link fails S_ISDIR.
  if (::lstat(dir.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return fail(fmt::format("{}: not a private folder of this user", dir.string()));
  return dir;
}

}  // namespace tarnel
