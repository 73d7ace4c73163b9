#include "common/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "common/os_error.h"

namespace tarnel {
namespace fs = std::filesystem;

namespace {

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Closes once; reports the close error, which can be the first sign of a
// failed delayed write.
std::error_code close_fd(int& fd) {
  int rc = ::close(fd);
  fd = -1;
  return rc == 0 ? std::error_code{} : last_os_error();
}

// Writes, flushes and closes; the file descriptor is closed in every case.
std::error_code fill_and_close(int& fd, std::string_view bytes, bool sync) {
  std::error_code ec = write_all(fd, bytes);
  if (!ec && sync && ::fsync(fd) != 0) ec = last_os_error();
  std::error_code close_ec = close_fd(fd);
  return ec ? ec : close_ec;
}

// Makes the rename itself durable; a folder that cannot be synced does not
// undo a rename that already happened, so failures are ignored.
void sync_folder(const fs::path& folder) {
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

std::string random_suffix() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format("{:016x}", rng());
}

}  // namespace

Status write_file_atomic(const fs::path& target, std::string_view bytes) {
  fs::path temp_path;
  int fd = -1;
  // A fresh name per write, so that concurrent writers never share one and
  // nothing planted under a known name is ever opened.
  for (int attempt = 0; fd < 0; ++attempt) {
    temp_path = target;
    temp_path.replace_filename(fmt::format(".{}.tmp-{}", target.filename().string(), random_suffix()));
    fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 16)) return fail(os_error_text(errno));
  }

  std::error_code ec = fill_and_close(fd, bytes, /*sync=*/true);
  if (!ec && ::rename(temp_path.c_str(), target.c_str()) != 0) ec = last_os_error();
  if (ec) {
    ::unlink(temp_path.c_str());
    return fail(os_error_text(ec));
  }
  sync_folder(target.parent_path());
  return ok();
}

bool is_temporary_of(const fs::path& target, std::string_view file_name) {
  std::string prefix = "." + target.filename().string() + ".tmp-";
  if (file_name.size() != prefix.size() + 16 || !file_name.starts_with(prefix)) return false;
  return std::all_of(file_name.begin() + std::ptrdiff_t(prefix.size()), file_name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

size_t remove_stale_temporaries(const fs::path& target) {
  fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  size_t removed = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!is_temporary_of(target, name)) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

Result<fs::path> move_aside(const fs::path& path) {
  for (int n = 1; n <= 100; ++n) {
    fs::path aside = path;
    aside += n == 1 ? std::string(".bad") : fmt::format(".bad.{}", n);
    std::error_code ec = rename_no_replace(path, aside);
    if (!ec) return aside;
    if (ec != std::errc::file_exists) return fail(os_error_text(ec));
  }
  return fail("no free name to move " + path.filename().string() + " aside");
}

std::error_code create_new_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return last_os_error();
  std::error_code ec = fill_and_close(fd, bytes, /*sync=*/false);
  if (ec) ::unlink(path.c_str());
  return ec;
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_os_error();
  // File systems without the flag: a hard link fails on a taken name too.
  if (::link(from.c_str(), to.c_str()) != 0) return last_os_error();
  ::unlink(from.c_str());
  return {};
}

}  // namespace tarnel
