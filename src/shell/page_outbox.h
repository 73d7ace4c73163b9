#pragma once
// The messages waiting for the main thread to hand them to the pages, in two
// lanes. Handing a message over costs the main thread, and then the page's
// own thread, time in proportion to its size (the text is converted, copied
// and read again), and a reply of several megabytes takes a good part of a
// second on a busy machine. Queued behind a few hundred of them, the answer
// to a quick call waited for most of a minute, and the loop did not even
// read the next call meanwhile. So small messages go in a lane of their own
// that large ones never hold up; the large lane hands over a bounded number
// of bytes a turn, and no more until the page has taken them, so that large
// messages never pile up in front of the page's later ones.
//
// Order: messages of one lane reach the pages in the order they were made;
// a small message made after a large one may reach the pages first.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tarnel::shell {

class PageOutbox {
 public:
  enum class Lane { Small, Large };
  // Called, on any thread, when the page has taken a message (at once when
  // there is nothing to wait for, e.g. the page is gone). Letting every copy
  // go uncalled counts as taken.
  using Taken = std::function<void()>;
  using Deliver = std::function<void(Taken taken)>;
  // Arranges a later turn(lane) call on the delivering thread.
  using Arrange = std::function<void(Lane lane)>;

  // Messages from this size on take the large lane.
  static constexpr size_t kLargeMessage = 64 * 1024;
  // Large messages handed over and not yet taken by the page: no further one
  // goes once this much is out (a larger message still goes alone), and a
  // turn hands over no more than this.
  static constexpr size_t kLargeBytesOut = 1024 * 1024;

  explicit PageOutbox(Arrange arrange) : arrange_(std::move(arrange)) {}

  static Lane lane_of(size_t bytes) { return bytes >= kLargeMessage ? Lane::Large : Lane::Small; }

  // Any thread: queues a message of `bytes`, arranging its lane's turn when
  // none is coming.
  void push(Deliver deliver, size_t bytes);

  // The delivering thread, for an arranged turn: hands over what the lane
  // holds as this turn allows (small: all that waited when it began; large:
  // as kLargeBytesOut allows). True while the lane can go on at once: the
  // turn stays arranged; false: it ended, and the next push or taken large
  // message arranges another.
  bool turn(Lane lane);

  // The delivering thread, outside the arranged turns: hands over the small
  // messages waiting now (the main thread's own message goes at once, after
  // those made before it).
  void deliver_small_now();

  // Bytes of large messages still queued, and handed over but not taken.
  size_t large_bytes_waiting() const;
  size_t large_bytes_out() const;

 private:
  struct Message {
    Deliver deliver;
    size_t bytes;
  };
  struct Queue {
    std::deque<Message> waiting;
    bool turn_arranged = false;
  };
  Queue& queue(Lane lane) { return lane == Lane::Small ? small_ : large_; }
  void run_small(size_t count);
  void run_large();
  Taken taken_signal(size_t bytes);
  void taken_large(size_t bytes);
  bool large_may_go_locked(size_t sent_this_turn) const;

  const Arrange arrange_;
  // All below under mutex_; messages are handed over outside it, so that a
  // message may queue another.
  mutable std::mutex mutex_;
  Queue small_;
  Queue large_;
  size_t large_bytes_ = 0;      // queued in the large lane
  size_t large_bytes_out_ = 0;  // handed over, not yet taken
};

}  // namespace tarnel::shell
