#pragma once
// One asynchronous operation of the seam, for any world that answers it: it
// ends once (completed, failed or cancelled); its one completion handler
// runs on the ending thread, outside the lock, or at once on the caller's
// when the operation has already ended; a second handler is refused, as
// Windows refuses it; an answer after a cancel is dropped. Its error texts
// are the seam's Windows texts, so callers hand them on whichever world
// answered.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/media_sessions.h"
#include "platform/windows_error.h"

namespace tarnel::platform {

inline constexpr HResult E_ILLEGAL_METHOD_CALL = 0x8000000E;
inline constexpr HResult E_ILLEGAL_DELEGATE_ASSIGNMENT = 0x80000018;
inline constexpr HResult ERROR_CANCELLED_HRESULT = 0x800704C7;

template <typename T>
class PendingOperation : public AsyncOperation<T> {
 public:
  AsyncStatus status() override {
    std::lock_guard lock(mutex_);
    return status_;
  }
  Status set_completed(std::function<void()> handler) override {
    std::unique_lock lock(mutex_);
    if (has_handler_) {
      return fail(windows_error_text(E_ILLEGAL_DELEGATE_ASSIGNMENT, "A delegate was assigned when not allowed."));
    }
    has_handler_ = true;
    if (status_ != AsyncStatus::Started) {
      lock.unlock();
      handler();
      return ok();
    }
    handler_ = std::move(handler);
    return ok();
  }
  Result<T> get_results() override {
    std::lock_guard lock(mutex_);
    switch (status_) {
      case AsyncStatus::Completed: return *value_;
      case AsyncStatus::Error: return fail(error_);
      case AsyncStatus::Canceled:
        return fail(windows_error_text(ERROR_CANCELLED_HRESULT, "The operation was canceled by the user."));
      case AsyncStatus::Started: break;
    }
    return fail(windows_error_text(E_ILLEGAL_METHOD_CALL, "A method was called at an unexpected time."));
  }
  void cancel() override { finish(AsyncStatus::Canceled, nullptr); }

  // The answer; dropped after a cancel or a first answer.
  void complete(Result<T> result) { finish(result ? AsyncStatus::Completed : AsyncStatus::Error, &result); }

 private:
  void finish(AsyncStatus to, Result<T>* result) {
    std::function<void()> handler;
    {
      std::lock_guard lock(mutex_);
      if (status_ != AsyncStatus::Started) return;
      status_ = to;
      if (result && *result) value_.emplace(std::move(**result));
      if (result && !*result) error_ = std::move(result->error());
      handler = std::move(handler_);
    }
    if (handler) handler();  // outside the lock: the handler may call back in
  }

  std::mutex mutex_;  // guards everything below
  AsyncStatus status_ = AsyncStatus::Started;
  std::optional<T> value_;  // set once it completes
  std::string error_;       // set once it fails
  std::function<void()> handler_;
  bool has_handler_ = false;
};

// An operation that has already answered.
template <typename T>
AsyncOp<T> completed_operation(Result<T> result) {
  auto op = std::make_shared<PendingOperation<T>>();
  op->complete(std::move(result));
  return op;
}

}  // namespace tarnel::platform
