#pragma once
// A change counter that resting threads sleep on: whoever changes what they
// read calls notify(). A thread reads generation() before it looks at its
// inputs and then waits for the counter to move past that reading, so a
// change made while it looked is never slept through.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarnel {

class WakeSignal {
 public:
  using Clock = std::chrono::steady_clock;

  // From any thread; never blocks for long (the lock guards the counter only).
  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }

  uint64_t generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
  }

  // Sleeps until the counter differs from `seen`.
  void wait(uint64_t seen) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return generation_ != seen; });
  }

  // Sleeps until the counter differs from `seen` or `deadline` passes; true
  // when it moved.
  bool wait_until(uint64_t seen, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return generation_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t generation_ = 0;  // under mutex_
};

}  // namespace tarnel
