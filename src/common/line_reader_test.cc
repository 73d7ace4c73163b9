/*
 * Drives the reader over a local socket pair, with the test writing one end and the reader holding
 * the other. Apart from the slow sender, everything is written before the read that needs it, so
 * the five-second deadlines matter only if the reader hangs.
 */
#include "common/line_reader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tarnel {
namespace {

using End = LineRead::End;
using namespace std::chrono_literals;

struct Pair {
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~Pair() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void send(const std::string& text) { ASSERT_EQ(::write(fd[1], text.data(), text.size()), ssize_t(text.size())); }
  // Storing -1 keeps the destructor from closing the descriptor twice.
  void close_writer() { ::close(std::exchange(fd[1], -1)); }
  int fd[2] = {-1, -1};
};

TEST(LineReader, SplitsLinesAndKeepsAnUnendedTail) {
  Pair p;
  p.send("one\ntwo\n\nthr");
  p.send("ee\nlast");
  p.close_writer();
  // A cap of 16 lets one recv take at most 17 of the 19 bytes sent, so the lines cannot all arrive
  // in one read.
  LineReader reader(p.fd[0], 16);
  std::vector<std::string> lines;
  for (LineRead r = reader.next(Clock::now() + 5s); r.end == End::Line; r = reader.next(Clock::now() + 5s))
    lines.push_back(r.line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three", "last"}));
}

// The cap holds whether the long line comes in one piece or in many, and a
// line of exactly the cap still passes.
TEST(LineReader, LineOverTheCapEndsTheRead) {
  for (bool pieces : {false, true}) {
    Pair p;
    LineReader reader(p.fd[0], 8);
    p.send("12345678\n");
    EXPECT_EQ(reader.next(Clock::now() + 5s).line, "12345678");
    if (pieces) {
      for (int i = 0; i < 20; ++i) p.send("x");
    } else {
      p.send(std::string(100000, 'x').append("\n"));
    }
    EXPECT_EQ(reader.next(Clock::now() + 5s).end, End::TooLong) << pieces;
  }
}

// A sender that keeps trickling bytes cannot stretch the read past its
// deadline.
TEST(LineReader, SlowSenderMeetsTheDeadline) {
  Pair p;
  // Left alone, the sender would trickle for 40 × 50 ms = 2 s, well past the 300 ms deadline. The
  // shutdown below makes its next send fail, so the join returns early, and MSG_NOSIGNAL makes
  // that an error instead of a SIGPIPE.
  std::thread sender([fd = p.fd[1]] {
    for (int i = 0; i < 40; ++i) {
      if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(50ms);
    }
    (void)::send(fd, "\n", 1, MSG_NOSIGNAL);
  });
  LineReader reader(p.fd[0], 1024);
  EXPECT_EQ(reader.next(Clock::now() + 300ms).end, End::TimedOut);
  ::shutdown(p.fd[0], SHUT_RDWR);
  sender.join();
}

TEST(LineReader, ClosedWithoutALine) {
  Pair p;
  p.close_writer();
  LineReader reader(p.fd[0], 8);
  EXPECT_EQ(reader.next(Clock::now() + 5s).end, End::Closed);
}

}  // namespace
}  // namespace tarnel
