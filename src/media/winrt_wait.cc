/*
 * Lets a worker block until a completion handler signals or the limit passes.
 */
#include "media/winrt_wait.h"

namespace tarnel::media {

std::string wait_timeout_text() { return platform::timeout_error_text(); }

void CompletionEvent::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

bool CompletionEvent::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate catches an earlier set and ignores spurious wakeups.
  return cv_.wait_for(lock, limit, [&] { return set_; });
}

}  // namespace tarnel::media
