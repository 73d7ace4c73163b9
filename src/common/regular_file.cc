/*
 * Opens a path without blocking, tests the open descriptor with fstat, and hands it on as a
 * ReadableFile, a bare verdict or a stdio stream. The last two go through open_regular_file, so
 * they share its refusals.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.h"

namespace tarnel {

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

int ReadableFile::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

std::FILE* ReadableFile::release_as_stream() {
  std::FILE* stream = ::fdopen(fd_, "rb");
  // When fdopen fails, fd_ stays set, so the destructor still closes the descriptor.
  if (stream != nullptr) fd_ = -1;
  return stream;
}

Result<ReadableFile> open_regular_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  ReadableFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd() < 0) return fail(os_error_text(last_os_error()));
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return fail(os_error_text(last_os_error()));
  if (!S_ISREG(st.st_mode)) return fail(kNotRegularFile);
  ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

Status require_regular_file(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) return fail(file.error());
  return ok();
}

Result<std::FILE*> open_regular_stream(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) return fail(file.error());
  std::FILE* stream = file->release_as_stream();
  // The error text is built before file goes out of scope, since its close could change errno.
  if (stream == nullptr) return fail(os_error_text(last_os_error()));
  return stream;
}

}  // namespace tarnel
