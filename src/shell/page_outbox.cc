/*
 * Keeps two queues under one mutex and hands their messages over in turns that the arrange
 * callback schedules. A push arranges a turn only when its lane has none, and the turn itself
 * decides whether it stays arranged. A large message counts as out from its hand-over until its
 * signal fires, which makes room and may arrange the next turn.
 */
#include "shell/page_outbox.h"

#include <memory>

namespace tarnel::shell {

void PageOutbox::push(Deliver deliver, size_t bytes) {
  Lane lane = lane_of(bytes);
  {
    std::lock_guard lock(mutex_);
    Queue& q = queue(lane);
    q.waiting.push_back(Message{std::move(deliver), bytes});
    if (lane == Lane::Large) large_bytes_ += bytes;
    if (q.turn_arranged) return;
    q.turn_arranged = true;
  }
  arrange_(lane);
}

// Takes one message at a time: those queued meanwhile wait for the next
// turn, so a sender that keeps sending cannot hold the thread here.
void PageOutbox::run_small(size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Message next;
    {
      std::lock_guard lock(mutex_);
      if (small_.waiting.empty()) return;
      next = std::move(small_.waiting.front());
      small_.waiting.pop_front();
    }
    next.deliver([] {});
  }
}

bool PageOutbox::large_may_go_locked(size_t sent_this_turn) const {
  // The per-turn limit matters when messages are taken at once: the bytes out fall back to 0 and
  // would let the whole queue go. Four messages of 256 KiB make 1 MiB, so a fifth waits.
  if (large_.waiting.empty() || sent_this_turn >= kLargeBytesOut) return false;
  return large_bytes_out_ == 0 || large_bytes_out_ + large_.waiting.front().bytes <= kLargeBytesOut;
}

void PageOutbox::run_large() {
  size_t sent = 0;
  for (;;) {
    Message next;
    {
      std::lock_guard lock(mutex_);
      if (!large_may_go_locked(sent)) return;
      next = std::move(large_.waiting.front());
      large_.waiting.pop_front();
      large_bytes_ -= next.bytes;
      // Counted before the hand-over, since the signal may fire inside deliver and subtract these
      // bytes.
      large_bytes_out_ += next.bytes;
    }
    sent += next.bytes;
    next.deliver(taken_signal(next.bytes));
  }
}

// Counts once: when called, or else when its last copy is let go, so that a
// deliverer that drops it cannot stop the lane.
PageOutbox::Taken PageOutbox::taken_signal(size_t bytes) {
  struct Once {
    // A plain pointer: the outbox must outlive every copy of the signal.
    PageOutbox* outbox;
    size_t bytes;
    std::once_flag flag;
    void fire() {
      std::call_once(flag, [this] { outbox->taken_large(bytes); });
    }
    ~Once() { fire(); }
  };
  auto once = std::make_shared<Once>(this, bytes);
  return [once] { once->fire(); };
}

void PageOutbox::taken_large(size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    large_bytes_out_ -= bytes;
    if (large_.turn_arranged || large_.waiting.empty()) return;
    large_.turn_arranged = true;
  }
  arrange_(Lane::Large);
}

bool PageOutbox::turn(Lane lane) {
  if (lane == Lane::Small)
    deliver_small_now();
  else
    run_large();
  // One lock covers check and clearing, so a concurrent push is either seen here or finds the flag
  // cleared and arranges a turn.
  std::lock_guard lock(mutex_);
  Queue& q = queue(lane);
  bool more = lane == Lane::Small ? !q.waiting.empty() : large_may_go_locked(0);
  if (!more) q.turn_arranged = false;
  return more;
}

void PageOutbox::deliver_small_now() {
  size_t waiting;
  {
    std::lock_guard lock(mutex_);
    waiting = small_.waiting.size();
  }
  run_small(waiting);
}

size_t PageOutbox::large_bytes_waiting() const {
  std::lock_guard lock(mutex_);
  return large_bytes_;
}

size_t PageOutbox::large_bytes_out() const {
  std::lock_guard lock(mutex_);
  return large_bytes_out_;
}

}  // namespace tarnel::shell
