#include "files/image/image_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/test_files.h"
#include "files/image/image_codec.h"

namespace tarnel::files {
namespace {

using namespace std::chrono_literals;

// Polls until `done` holds; a generous deadline for a loaded machine.
template <typename Done>
bool eventually(Done done) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ImageBudget, ACallThatDoesNotFitWaitsUntilSharesComeBack) {
  ImageBudget budget(100);
  auto first = budget.take(70);
  ASSERT_TRUE(first);
  std::atomic<bool> second_taken{false};
  std::thread second([&] {
    auto share = budget.take(40);
    EXPECT_TRUE(share);
    second_taken = true;
  });
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
  EXPECT_FALSE(second_taken);
  EXPECT_EQ(budget.in_use(), 70u);
  first->reset();  // given back: the waiting call goes on
  second.join();
  EXPECT_TRUE(second_taken);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(ImageBudget, MoreThanTheWholeBudgetFailsAtOnceAndAHolderNeverWaitsOnItself) {
  ImageBudget budget(100);
  auto huge = budget.take(101);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "Image needs 101 bytes, more than the 100 all image work may hold at once");
  // One call opening a second image while it holds the first: no wait.
  auto a = budget.take(80);
  auto b = budget.take(80);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(budget.in_use(), 160u);
  a->reset();
  b->reset();
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(ImageBudget, LargeSharesTrimTheAllocatorWhenGivenBack) {
  ImageBudget budget(kTrimAfterBytes * 2);
  { auto small = budget.take(1024); }
  EXPECT_EQ(budget.trims(), 0u);
  { auto large = budget.take(kTrimAfterBytes); }
  EXPECT_EQ(budget.trims(), 1u);
}

// An opened image holds its decoded size of the process's budget for as
// long as anything built on it lives.
TEST(ImageBudget, AnOpenedImageHoldsItsShareUntilLetGo) {
  testing::TempDir dir;
  ensure_vips();
  auto path = dir.path() / "grey.png";
  vips::VImage::black(300, 200).cast(VIPS_FORMAT_UCHAR).pngsave(path.c_str());
  size_t before = image_budget().in_use();
  {
    auto image = open_image(path, Access::Sequential);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image_budget().in_use(), before + 300 * 200);
    vips::VImage derived = image->invert();
    *image = vips::VImage();
    EXPECT_EQ(image_budget().in_use(), before + 300 * 200);
    (void)derived.avg();
  }
  EXPECT_EQ(image_budget().in_use(), before);
}

}  // namespace
}  // namespace tarnel::files
