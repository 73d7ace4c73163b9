#include "common/runtime.h"

#include <cstdio>

#include <asio/strand.hpp>

namespace tarnel {

Runtime::Runtime(unsigned io_threads, unsigned blocking_threads)
    : guard_(asio::make_work_guard(io_)), pool_(blocking_threads == 0 ? 1 : blocking_threads) {
  if (io_threads == 0) io_threads = 1;
  for (unsigned i = 0; i < io_threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  guard_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
  pool_.stop();
  pool_.join();
}

namespace {

// Parameters live in the coroutine frame, so nothing dangles.
Task<void> guarded(Task<void> task, std::atomic<size_t>* running) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[runtime] tugas berakhir dengan galat: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[runtime] tugas berakhir dengan galat\n");
  }
  running->fetch_sub(1);
}

}  // namespace

void Runtime::spawn(Task<void> task) {
  running_.fetch_add(1);
  // Each task on its own strand: its timers and the handlers posted to it
  // never run at the same time.
  asio::co_spawn(asio::make_strand(io_), guarded(std::move(task), &running_), asio::detached);
}

bool Runtime::drain(std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (running_.load() != 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace tarnel
