#pragma once
// Reading newline-ended lines from a socket that someone else writes: the
// buffer never holds more than one line's cap, every byte is looked at once,
// and a read ends at its deadline however slowly the bytes come.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tarnel {

using Clock = std::chrono::steady_clock;

struct LineRead {
  enum class End {
    Line,      // `line` holds it, newline taken off
    Closed,    // the other side ended before another line began
    TooLong,   // a line passed the cap: the rest of the stream is not read
    TimedOut,  // the deadline passed first
    Failed,    // the socket failed
  };
  End end = End::Closed;
  std::string line;
};

// One reader per connection, used by one thread at a time. The descriptor
// stays the caller's.
class LineReader {
 public:
  LineReader(int fd, size_t max_line) : fd_(fd), max_line_(max_line) {}

  // The next line, waiting at most until `deadline`. Bytes after the last
  // newline when the other side ends count as a last line.
  LineRead next(Clock::time_point deadline);

 private:
  int fd_;
  size_t max_line_;
  std::string buffer_;  // bytes received and not yet handed out
  size_t scanned_ = 0;  // the prefix of buffer_ known to hold no newline
};

}  // namespace tarnel
