#pragma once
// Waiting for a Windows Runtime asynchronous operation, with a time limit.
//
// Another application's media service answers these operations; a hung one
// never does. So every wait ends after a limit (the operation is then
// cancelled and the wait reports ERROR_TIMEOUT), and the waits run only on
// blocking-pool workers, never on the async runtime's own threads.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/result.h"
#include "platform/media_sessions.h"
#include "platform/windows_error.h"

namespace tarnel::media {

// Long enough for a busy player to answer, short enough that the tarnel keeps
// showing the other sessions while one hangs.
inline constexpr std::chrono::milliseconds kWinRtWaitLimit{2000};

std::string wait_timeout_text();

// A manual-reset event the Completed handler sets.
class CompletionEvent {
 public:
  void set();
  // True when set within `limit`.
  bool wait(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

template <typename T>
Result<T> wait_for(const platform::AsyncOp<T>& op, std::chrono::milliseconds limit) {
  if (!op) return fail(platform::windows_error_text(platform::E_POINTER, "Invalid pointer"));
  if (op->status() == platform::AsyncStatus::Started) {
    // The handler may run after we gave up: it owns its event.
    auto done = std::make_shared<CompletionEvent>();
    if (auto s = op->set_completed([done] { done->set(); }); !s) return fail(s.error());
    if (!done->wait(limit)) {
      op->cancel();
      return fail(wait_timeout_text());
    }
  }
  return op->get_results();
}

// Starting an operation and waiting for it, as one step.
template <typename T>
Result<T> wait_for(const Result<platform::AsyncOp<T>>& started, std::chrono::milliseconds limit) {
  if (!started) return fail(started.error());
  return wait_for(*started, limit);
}

}  // namespace tarnel::media
