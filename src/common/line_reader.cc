/*
 * Each pass first looks for a complete line in the buffer, then checks the cap and the deadline,
 * and only then polls and receives more. A line already buffered is therefore returned even after
 * the deadline.
 */
#include "common/line_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace tarnel {

LineRead LineReader::next(Clock::time_point deadline) {
  for (;;) {
    size_t nl = buffer_.find('\n', scanned_);
    // With a cap of 8, a newline at index 8 ends a line of exactly 8 bytes.
    if (nl != std::string::npos && nl <= max_line_) {
      LineRead read{LineRead::End::Line, buffer_.substr(0, nl)};
      buffer_.erase(0, nl + 1);
      scanned_ = 0;
      return read;
    }
    scanned_ = buffer_.size();
    if (buffer_.size() > max_line_) return {LineRead::End::TooLong, {}};

    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {LineRead::End::TimedOut, {}};
    pollfd p{fd_, POLLIN, 0};
    // The 60-second limit keeps the cast within int; a longer wait just loops.
    int ready = ::poll(&p, 1, int(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno != EINTR) return {LineRead::End::Failed, {}};
    if (ready <= 0) continue;

    // Never more than one byte past the cap: enough to know a line is too long.
    char chunk[16384];
    // The cap check above leaves room for at least one byte; a zero-length recv would look like a
    // closed stream.
    size_t room = std::min(sizeof chunk, max_line_ + 1 - buffer_.size());
    ssize_t n = ::recv(fd_, chunk, room, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return {LineRead::End::Failed, {}};
    }
    if (n == 0) {
      if (buffer_.empty()) return {LineRead::End::Closed, {}};
      LineRead last{LineRead::End::Line, std::move(buffer_)};
      buffer_.clear();
      scanned_ = 0;
      return last;
    }
    buffer_.append(chunk, size_t(n));
  }
}

}  // namespace tarnel
