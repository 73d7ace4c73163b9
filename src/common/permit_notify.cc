#include "common/permit_notify.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace tarnel {

Task<bool> wait_or_notified(PermitNotify& notify, std::chrono::steady_clock::duration d) {
  auto ex = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(ex, d);
  // The cancel goes through the task's own executor (a strand), never
  // touching the timer from the notifying thread.
  if (notify.take_or_register([timer, ex] { asio::post(ex, [timer] { timer->cancel(); }); })) co_return true;
  co_await timer->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  co_return notify.unregister();
}

}  // namespace tarnel
