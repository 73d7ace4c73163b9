#pragma once
// The tarnel's shape as the page reports it: rectangles in logical pixels
// relative to `main`, plus one optional extra rectangle with its own command.
// Written by the router on the main thread; read by the click-through,
// behind-tracker and backdrop threads.
#include <mutex>
#include <optional>
#include <vector>

namespace tarnel {

struct HitRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const HitRect&) const = default;
};

template <typename T>
class Guarded {
 public:
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// TARNEL_HIT_RECTS and EXTRA_HIT_RECT, registered once by the setup sequence.
// Written on main by `tarnel_set_hit_rects` and `tarnel_set_extra_rect`, each
// replaced whole; read by the click-through and behind threads every 16 ms and
// the backdrop sampler every 200 ms. Each is copied under its own lock.
struct HitRectState {
  Guarded<std::vector<HitRect>> TARNEL_HIT_RECTS;
  Guarded<std::optional<HitRect>> EXTRA_HIT_RECT;
};

}  // namespace tarnel
