#include "platform/linux/media/mpris_art_memory.h"

#include <gtest/gtest.h>

namespace tarnel::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

TEST(ArtMemory, KeepsTheLatestFailuresUpToItsBoundAndForgetsTheOldest) {
  ArtMemory memory;
  ArtMemory::TimePoint now{};
  auto url = [](size_t i) { return "http://art/" + std::to_string(i); };
  for (size_t i = 0; i <= kMaxArtFailuresKept; ++i) {
    ASSERT_TRUE(memory.begin(url(i), now, 30s)) << i;
    memory.end(url(i), fail(std::string("HTTP 500")), now);
  }
  // One more than the bound failed: the first is tried again, the others wait.
  EXPECT_TRUE(memory.begin(url(0), now, 30s));
  memory.end(url(0), fail(std::string("HTTP 500")), now);
  for (size_t i = 2; i <= kMaxArtFailuresKept; ++i) EXPECT_FALSE(memory.begin(url(i), now, 30s)) << i;
  // The one that made room for it is forgotten in turn.
  EXPECT_TRUE(memory.begin(url(1), now, 30s));
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
