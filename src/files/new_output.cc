#include "files/new_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/atomic_file.h"
#include "common/os_error.h"

namespace tarnel::files {

namespace fs = std::filesystem;

Result<fs::path> publish_new_file(const fs::path& folder, const std::function<fs::path(uint64_t)>& candidate,
                                  uint64_t last_n, const std::function<Status(int fd)>& write) {
  std::string temp = (folder / ".tarnel-output-XXXXXX").string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(last_os_error()));
  // mkostemp makes it private; a product is an ordinary file (the mode the
  // other tools' products get).
  ::fchmod(fd, 0644);
  auto give_up = [&](std::string error) -> Result<fs::path> {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(std::move(error));
  };
  if (auto written = write(fd); !written) return give_up(written.error());
  if (::close(fd) != 0) {
    // The close error can be the first sign of a failed delayed write.
    const std::string error = os_error_text(last_os_error());
    ::unlink(temp.c_str());
    return fail(error);
  }
  for (uint64_t n = 0; n <= last_n; ++n) {
    const fs::path target = candidate(n);
    const std::error_code ec = rename_no_replace(temp, target);
    if (!ec) return target;
    if (ec != std::errc::file_exists) {
      ::unlink(temp.c_str());
      return fail(os_error_text(ec));
    }
  }
  ::unlink(temp.c_str());
  return fail(os_error_text(std::make_error_code(std::errc::file_exists)));
}

}  // namespace tarnel::files
