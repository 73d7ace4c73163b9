#include "shell/gtk/single_instance.h"

#include <poll.h>

#include <thread>

#include <gtest/gtest.h>

namespace tarnel::shell::gtk {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, SecondGuardHandsItsLaunchToTheFirst) {
  fs::path dir = fs::path(testing::TempDir()) / "single-instance-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto first = SingleInstance::acquire(dir, "dev.example.app");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->primary());

  // flock locks belong to the open file: a second open in this process
  // conflicts like another process would.
  auto second = SingleInstance::acquire(dir, "dev.example.app");
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->primary());
  ASSERT_TRUE(second->hand_over({{"tarnel", "--x", "\xff"}, "/home/u"}));

  pollfd p{first->listen_fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  auto got = first->accept_one();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->argv.size(), 3u);
  EXPECT_EQ(got->argv[1], "--x");
  EXPECT_EQ(got->cwd, "/home/u");
}

TEST(SingleInstance, LockIsReleasedWithTheGuard) {
  fs::path dir = fs::path(testing::TempDir()) / "single-instance-release";
  fs::remove_all(dir);
  {
    auto first = SingleInstance::acquire(dir, "id");
    ASSERT_TRUE(first && first->primary());
  }
  auto again = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->primary());
}

TEST(SingleInstance, HandOverFailsWithoutAListener) {
  fs::path dir = fs::path(testing::TempDir()) / "single-instance-none";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto first = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(first);
  // A secondary whose primary vanished: the socket is gone.
  auto second = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(second && !second->primary());
  fs::remove(first->socket_path());
  EXPECT_FALSE(second->hand_over({{"x"}, "/"}, 100));
}

}  // namespace
}  // namespace tarnel::shell::gtk
