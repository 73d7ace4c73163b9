/*
 * Checks how the runtime treats blocking jobs, throwing jobs and throwing tasks. The runtime tests
 * build their own Runtime, wait on a promise where a value must come back, and drain before the
 * Runtime is destroyed. The last test covers the text form of UUIDs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "common/runtime.h"
#include "common/uuid.h"

namespace tarnel {
namespace {

TEST(Runtime, BlockingJobRunsOnPoolAndResumesTask) {
  Runtime rt(1, 2);
  std::promise<std::pair<int, bool>> done;
  // References come in as parameters, which live in the coroutine frame; captures would die with
  // the temporary lambda while the task is suspended.
  rt.spawn([](Runtime& rt, std::promise<std::pair<int, bool>>& done) -> Task<void> {
    auto caller = std::this_thread::get_id();
    auto job_thread = co_await rt.blocking([] { return std::this_thread::get_id(); });
    auto value = co_await rt.blocking([] { return 41 + 1; });
    done.set_value({value.value_or(0), job_thread.has_value() && *job_thread != caller});
  }(rt, done));
  auto [value, off_thread] = done.get_future().get();
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(off_thread);
  // The promise is set before the task's count drops, so a ready future does not yet mean the task
  // has ended.
  EXPECT_TRUE(rt.drain());
}

TEST(Runtime, JobThatThrowsGivesNoResultAndTaskGoesOn) {
  Runtime rt(1, 1);
  std::promise<bool> done;
  rt.spawn([](Runtime& rt, std::promise<bool>& done) -> Task<void> {
    auto r = co_await rt.blocking([]() -> int { throw std::runtime_error("boom"); });
    done.set_value(!r.has_value());
  }(rt, done));
  EXPECT_TRUE(done.get_future().get());
  EXPECT_TRUE(rt.drain());
}

TEST(Runtime, TaskThatThrowsIsContained) {
  Runtime rt(1, 1);
  rt.spawn([]() -> Task<void> {
    throw std::runtime_error("task failed");
    // Makes the lambda a coroutine: without it the throw would happen here, before spawn() is
    // called.
    co_return;
  }());
  EXPECT_TRUE(rt.drain());
  EXPECT_EQ(rt.running_tasks(), 0u);
}

TEST(Uuid, Version4Form) {
  auto a = uuid_v4(), b = uuid_v4();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-');
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
}

}  // namespace
}  // namespace tarnel
