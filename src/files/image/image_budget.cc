#include "files/image/image_budget.h"

#include <malloc.h>

#include <fmt/format.h>

namespace tarnel::files {

Result<std::unique_ptr<ImageBudget::Share>> ImageBudget::take(size_t bytes) {
  if (bytes > total_)
    return fail(fmt::format("Image needs {} bytes, more than the {} all image work may hold at once", bytes, total_));
  const auto self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  if (!holders_.contains(self)) {
    ++waiting_;
    cv_.wait(lock, [&] { return used_ + bytes <= total_; });
    --waiting_;
  }
  used_ += bytes;
  ++holders_[self];
  return std::make_unique<Share>(*this, bytes, self);
}

void ImageBudget::give_back(size_t bytes, std::thread::id owner) {
  bool trim = false;
  {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
    if (auto it = holders_.find(owner); it != holders_.end() && --it->second == 0) holders_.erase(it);
    // The pixels of a large image were freed: without a trim, glibc keeps
    // much of them (gigabytes stayed resident after a burst of calls).
    trim = bytes >= kTrimAfterBytes;
    if (trim) ++trims_;
  }
  cv_.notify_all();
  if (trim) malloc_trim(0);
}

size_t ImageBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

size_t ImageBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

size_t ImageBudget::trims() const {
  std::lock_guard lock(mutex_);
  return trims_;
}

ImageBudget& image_budget() {
  static ImageBudget* budget = new ImageBudget(kImageBudgetBytes);  // never destroyed: images may outlive statics
  return *budget;
}

}  // namespace tarnel::files
