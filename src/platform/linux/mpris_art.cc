#include "platform/linux/mpris_art.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/picture_check.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Closes the descriptor on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool is_picture(std::span<const uint8_t> bytes) { return bool(check_picture(bytes)); }

Result<std::vector<uint8_t>> read_art_file(const std::string& uri, uint64_t max_bytes) {
  GError* error = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, &error);
  if (!path) {
    std::string text = error ? error->message : "bad file address";
    if (error) g_error_free(error);
    return fail(text);
  }
  // By path only: nothing is opened yet, whatever the name is. A link is
  // followed to what it names, which is then checked like any other file.
  Fd where{::open(path, O_PATH | O_CLOEXEC)};
  g_free(path);
  if (where.fd < 0) return fail(std::string("art: ") + std::strerror(errno));
  struct stat st {};
  if (fstat(where.fd, &st) != 0) return fail(std::string("art: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string("art is not a regular file"));
  if (st.st_size <= 0 || uint64_t(st.st_size) > max_bytes) return fail(std::string("art size out of bounds"));
  // The same file, now for reading.
  std::string self = "/proc/self/fd/" + std::to_string(where.fd);
  Fd in{::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (in.fd < 0) return fail(std::string("art: ") + std::strerror(errno));
  struct stat again {};
  if (fstat(in.fd, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)
    return fail(std::string("art changed while opened"));
  std::vector<uint8_t> bytes(size_t(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(in.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  bytes.resize(got);  // a file cut short meanwhile reads as what is there
  if (!is_picture(bytes)) return fail(std::string("art is not a picture"));
  return bytes;
}

}  // namespace tarnel::platform::linux_desktop
