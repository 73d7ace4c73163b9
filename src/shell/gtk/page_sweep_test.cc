/*
 * Feeds PageSweep sequences of regions and checks when a sweep is due, then checks how the
 * switch's value is read. No timer is involved: calling due stands for the moment the shape has
 * settled.
 */
#include "shell/gtk/page_sweep.h"

#include <gtest/gtest.h>

namespace tarnel::shell::gtk {
namespace {

PhysicalRect rect(int32_t x, int32_t y, uint32_t w, uint32_t h) { return {{x, y}, {w, h}}; }

TEST(PageSweep, IsDueOnceTheShapeSettlesSmallerThanWhatWasDrawn) {
  const auto pill = rect(268, 4, 64, 34), notice = rect(108, 4, 384, 60);
  struct Case {
    const char* name;
    std::vector<std::vector<PhysicalRect>> regions;
    bool due;
  };
  // In the first case the drawn box spans x 108 to 492 and y 4 to 64, while the final pill spans
  // 268 to 332 and 4 to 38, so a sweep is due. The bubble reaches x 370, past the pill's 332.
  const Case cases[] = {
      {"a notice that ends", {{pill}, {notice}, {rect(200, 4, 200, 50)}, {pill}}, true},
      {"a shape that only grows", {{pill}, {notice}}, false},
      {"the same shape again", {{pill}, {pill}}, false},
      {"a bubble gone from beside the shape", {{pill, rect(340, 4, 30, 30)}, {pill}}, true},
      {"a shape gone", {{pill}, {}}, true},
  };
  for (const auto& c : cases) {
    PageSweep sweep;
    for (const auto& r : c.regions) sweep.region(r);
    EXPECT_EQ(sweep.due(), c.due) << c.name;
    // Swept (or clean): nothing is due until the shape moves again.
    EXPECT_FALSE(sweep.due()) << c.name;
  }
}

TEST(PageSweep, CountsOnlyWhatWasDrawnSinceTheLastSweep) {
  PageSweep sweep;
  sweep.region({rect(108, 4, 384, 60)});
  sweep.region({rect(268, 4, 64, 34)});
  EXPECT_TRUE(sweep.due());
  // The sweep reset the drawn box to the pill, so the wide first region no longer counts.
  sweep.region({rect(268, 4, 64, 34)});
  EXPECT_FALSE(sweep.due());
}

TEST(PageSweep, FollowsTheSwitchAsWebKitReadsIt) {
  EXPECT_FALSE(webkit_draws_without_compositing(nullptr));
  EXPECT_FALSE(webkit_draws_without_compositing("0"));
  EXPECT_TRUE(webkit_draws_without_compositing("1"));
  EXPECT_TRUE(webkit_draws_without_compositing(""));
}

}  // namespace
}  // namespace tarnel::shell::gtk
