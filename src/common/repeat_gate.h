#pragma once
// Holds back a payload equal to the one last let through until a repeat
// period has passed since: the pages learn nothing from the repeat, and each
// send wakes every web process. Owned by one loop; not shared between threads.
#include <chrono>
#include <optional>

namespace tarnel {

template <class Payload>
class RepeatGate {
 public:
  using Clock = std::chrono::steady_clock;

  // Whether `p` goes out at `now`; `always` lets it through regardless. What
  // goes out becomes the payload later ones are compared with.
  bool pass(const Payload& p, Clock::time_point now, Clock::duration repeat, bool always = false) {
    bool held = last_ && last_->payload == p && now - last_->at < repeat;
    if (held && !always) return false;
    last_ = Sent{p, now};
    return true;
  }

 private:
  struct Sent {
    Payload payload;
    Clock::time_point at;
  };
  std::optional<Sent> last_;
};

}  // namespace tarnel
