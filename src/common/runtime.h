#pragma once
// The shared async runtime: one io_context driven by a few threads for the
// async tasks (C++20 coroutines on standalone Asio), and a thread pool for
// blocking work that a task hands off and awaits.
//
// One Runtime is created by the run function before the shell starts and is
// registered in the shell's managed state (`app.state().manage<Runtime>`);
// the command router and every feature that spawns a task take it from
// there. Tests create their own and call drain() before they end.
//
// Exceptions never leave a task: spawn() catches what a task throws and
// writes one line on standard error; blocking() turns a job that threw into
// an empty result ("the work ended without a result").
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace tarnel {

template <typename T>
using Task = asio::awaitable<T>;

class Runtime {
 public:
  // io_threads drive the tasks; blocking_threads run blocking jobs.
  explicit Runtime(unsigned io_threads = 2, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }

  // Starts a task on a strand of its own and drops its handle; the task runs
  // to its end.
  void spawn(Task<void> task);

  // Runs job on the blocking pool and resumes the awaiting task on its own
  // executor with the job's value; none when the job threw.
  template <typename F, typename R = std::invoke_result_t<F&>>
  Task<std::optional<R>> blocking(F job);

  // Waits until no spawned task is running (tests and the fuzzer).
  // Returns false when the deadline passed first.
  bool drain(std::chrono::milliseconds deadline = std::chrono::seconds(30));

  size_t running_tasks() const { return running_.load(); }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool pool_;
  std::vector<std::thread> threads_;
  std::atomic<size_t> running_{0};
};

// Sleeps the calling task for d.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

template <typename F, typename R>
Task<std::optional<R>> Runtime::blocking(F job) {
  auto& pool = pool_;
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<R>)>(
      [&pool](auto handler, F job) {
        asio::post(pool, [handler = std::move(handler), job = std::move(job)]() mutable {
          std::optional<R> out;
          try {
            out.emplace(job());
          } catch (...) {
            out.reset();
          }
          auto ex = asio::get_associated_executor(handler);
          asio::post(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
            std::move(handler)(std::move(out));
          });
        });
      },
      asio::use_awaitable, std::move(job));
}

}  // namespace tarnel
