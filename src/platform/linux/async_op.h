#pragma once
// The seam's asynchronous operations, for answers that come from a D-Bus
// reply, a download or at once. One operation completes once; its handler
// runs on the completing thread (at once when it was already complete), and
// a cancelled operation ignores its late answer.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/media_sessions.h"

namespace tarnel::platform::linux_desktop {

template <typename T>
class PendingOp : public AsyncOperation<T> {
 public:
  AsyncStatus status() override {
    std::lock_guard lock(mutex_);
    return status_;
  }
  Status set_completed(std::function<void()> handler) override {
    std::unique_lock lock(mutex_);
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
    if (status_ == AsyncStatus::Started) return fail("operation still running");
    if (status_ == AsyncStatus::Canceled) return fail("operation cancelled");
    return *result_;
  }
  void cancel() override {
    std::lock_guard lock(mutex_);
    if (status_ == AsyncStatus::Started) {
      status_ = AsyncStatus::Canceled;
      handler_ = nullptr;
    }
  }
  // The answer; ignored after a cancel or a first answer.
  void complete(Result<T> result) {
    std::function<void()> handler;
    {
      std::lock_guard lock(mutex_);
      if (status_ != AsyncStatus::Started) return;
      status_ = result ? AsyncStatus::Completed : AsyncStatus::Error;
      result_ = std::move(result);
      handler = std::move(handler_);
    }
    if (handler) handler();
  }

 private:
  std::mutex mutex_;  // guards everything below
  AsyncStatus status_ = AsyncStatus::Started;
  std::optional<Result<T>> result_;
  std::function<void()> handler_;
};

template <typename T>
AsyncOp<T> ready_op(Result<T> result) {
  auto op = std::make_shared<PendingOp<T>>();
  op->complete(std::move(result));
  return op;
}

}  // namespace tarnel::platform::linux_desktop
