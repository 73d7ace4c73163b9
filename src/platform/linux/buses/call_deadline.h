#pragma once
// One time limit over the several D-Bus calls of one facility call: each
// call is given what is left of it, so a listing that asks N objects ends
// within the limit rather than N times it.
#include <algorithm>
#include <chrono>

namespace tarnel::platform::linux_desktop {

class CallDeadline {
 public:
  using Clock = std::chrono::steady_clock;
  explicit CallDeadline(int limit_ms) : end_(Clock::now() + std::chrono::milliseconds(limit_ms)) {}
  // The limit of the next call: what is left, rounded up so that a call that
  // runs out has also run the deadline out (rounded down, a listing would ask
  // one more object in the last part of a millisecond), and at least 1 ms
  // (GDBus reads 0 as no limit of ours).
  int left_ms() const {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return int(std::max<decltype(left)>(left, 1));
  }
  bool passed() const { return Clock::now() >= end_; }

 private:
  Clock::time_point end_;
};

}  // namespace tarnel::platform::linux_desktop
