#pragma once
// Callbacks added for the life of their owner and called together from any
// thread. They run outside the lock, so a callback may take locks of its own.
#include <functional>
#include <mutex>
#include <vector>

namespace tarnel {

class CallbackList {
 public:
  void add(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    list_.push_back(std::move(f));
  }

  void call_all() {
    std::vector<std::function<void()>> copy;
    {
      std::lock_guard lock(mutex_);
      copy = list_;
    }
    for (auto& f : copy) f();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> list_;  // under mutex_
};

}  // namespace tarnel
