#include "platform/linux/media/mpris_art.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/pictures/picture_check.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Closes the descriptor on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int64_t ns_of(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

ArtFile::Stamp stamp_of(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

// The clock the file system stamps files by.
int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return ns_of(t);
}

}  // namespace

Result<std::vector<uint8_t>> art_picture(std::span<const uint8_t> bytes) {
  auto still = still_picture(bytes);
  if (!still) return fail("art is not a picture: " + still.error());
  return std::move(still->bytes);
}

Result<ArtFile> read_art_file(const std::string& uri, uint64_t max_bytes, const ArtFile& last) {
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
  ArtFile file{uri, stamp_of(st), false, nullptr};
  if (last.bytes && last.settled && last.uri == uri && last.stamp == file.stamp) return last;
  // Taken after the stamp: a write after it gets a later change time.
  file.settled = now_ns() - std::max(file.stamp.modified_ns, file.stamp.changed_ns) >= kArtFileSettleNs;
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
  auto still = art_picture(bytes);
  if (!still) return fail(still.error());
  file.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*still));
  return file;
}

}  // namespace tarnel::platform::linux_desktop
