/*
 * Loads a regular file into a string, checking the type on the opened descriptor so the file
 * tested is the file read.
 */
#include "common/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.h"

namespace tarnel {

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before fstat could
  // reject it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(last_os_error());
  std::string out;
  std::error_code ec;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = last_os_error();
  } else if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
  } else {
    char buf[16384];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ec = last_os_error();
        break;
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // An error partway through drops the bytes already read.
  if (ec) return std::unexpected(ec);
  return out;
}

}  // namespace tarnel
