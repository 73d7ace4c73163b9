#pragma once
// A single-permit notifier for one waiting task. Notifying while nobody
// waits stores one permit, so the next wait returns at once. Never blocks.
#include <chrono>
#include <functional>
#include <mutex>

#include "common/runtime.h"

namespace tarnel {

class PermitNotify {
 public:
  // Wakes the waiter, or stores the permit.
  void notify_one() {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      if (waker_) {
        wake = std::move(waker_);
        waker_ = nullptr;
      } else {
        permit_ = true;
      }
    }
    if (wake) wake();
  }

  // Waiter: true when a stored permit was taken (no need to wait); otherwise
  // registers `wake`, which a later notify_one calls once.
  bool take_or_register(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (permit_) {
      permit_ = false;
      return true;
    }
    waker_ = std::move(wake);
    return false;
  }

  // Waiter, after its wait ended: drops its waker. True when notify_one
  // already took it (the wait was woken by a notification).
  bool unregister() {
    std::lock_guard lock(mutex_);
    bool woken = !waker_;
    waker_ = nullptr;
    return woken;
  }

 private:
  std::mutex mutex_;
  bool permit_ = false;
  std::function<void()> waker_;
};

// Waits `d` on the task's own executor, ending early when `notify` is
// notified (or holds a permit); true when it was.
Task<bool> wait_or_notified(PermitNotify& notify, std::chrono::steady_clock::duration d);

}  // namespace tarnel
