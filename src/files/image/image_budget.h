#pragma once
// The decoded bytes the image tools hold at once, across all calls: each
// image reserves its decoded size (width x height x bands x sample size)
// before its pixels are pulled, and gives it back when the image is let
// go. A call that does not fit waits until others finished; eight workers
// on eight huge pictures so run two at a time instead of taking the
// machine's memory. After a large image the allocator is asked to give
// freed memory back to the system.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/result.h"

namespace tarnel::files {

// Twice the largest single image (kMaxDecodeBytes).
inline constexpr size_t kImageBudgetBytes = size_t{1} << 30;
// A share at least this large trims the allocator when it is given back.
inline constexpr size_t kTrimAfterBytes = size_t{64} << 20;

class ImageBudget {
 public:
  explicit ImageBudget(size_t total) : total_(total) {}

  // A share of the budget, given back when destroyed (on any thread).
  class Share {
   public:
    Share(ImageBudget& budget, size_t bytes, std::thread::id owner)
        : budget_(budget), bytes_(bytes), owner_(owner) {}
    ~Share() { budget_.give_back(bytes_, owner_); }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    size_t bytes() const { return bytes_; }

   private:
    ImageBudget& budget_;
    size_t bytes_;
    std::thread::id owner_;
  };

  // Waits until `bytes` fit beside what is held. A thread that already
  // holds a share takes more at once (waiting, it could wait on itself: a
  // call that opens several images); so only threads holding nothing wait.
  // An error, at once, when `bytes` alone exceed the whole budget.
  Result<std::unique_ptr<Share>> take(size_t bytes);

  size_t in_use() const;
  size_t total() const { return total_; }
  // How many calls wait now (for tests).
  size_t waiting() const;
  // How often the allocator was trimmed (for tests).
  size_t trims() const;

 private:
  void give_back(size_t bytes, std::thread::id owner);

  const size_t total_;
  // Guards every member below; cv_ wakes waiters when shares come back.
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  size_t used_ = 0;
  size_t waiting_ = 0;
  size_t trims_ = 0;
  std::map<std::thread::id, size_t> holders_;  // thread -> shares it holds
};

// The process's budget, shared by every image call.
ImageBudget& image_budget();

}  // namespace tarnel::files
