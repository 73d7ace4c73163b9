#pragma once
// The one check every file tool makes before it reads a user's file or hands
// its name to a library or program: the name must be a regular file (links
// followed). It is opened without blocking, so a FIFO, a device or a socket
// under a document's name is refused at once instead of holding a worker
// until someone writes to it. (It lives beside the image codecs, the lowest
// layer of the file tools, so the decoders and every tool above share it.)
//
// Safe from any thread; each call owns its descriptor.
#include <cstdio>
#include <filesystem>

#include "common/result.h"

namespace tarnel {

// "Not a regular file": what a FIFO, device, socket or folder answers.
inline constexpr const char* kNotRegularFile = "Not a regular file";

// A read-only descriptor closed when it goes out of scope.
class ReadableFile {
 public:
  explicit ReadableFile(int fd) : fd_(fd) {}
  ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ReadableFile& operator=(ReadableFile&&) = delete;
  ~ReadableFile();

  int fd() const { return fd_; }
  // Hands the descriptor over (the caller closes it).
  int release();
  // The descriptor as a stdio stream (for libraries that read a FILE*); the
  // stream owns it from then on. Null when that fails.
  std::FILE* release_as_stream();

 private:
  int fd_;
};

// The file opened for reading in blocking mode once it proved regular; the
// system's error text, or kNotRegularFile.
Result<ReadableFile> open_regular_file(const std::filesystem::path& path);

// The file opened as above, as a stdio stream the caller owns (for libraries
// that read a FILE*, never a name).
Result<std::FILE*> open_regular_stream(const std::filesystem::path& path);

// Only the check: the name was a regular file a moment ago. For names handed
// to programs, which open them themselves.
Status require_regular_file(const std::filesystem::path& path);

}  // namespace tarnel
