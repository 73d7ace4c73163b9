#include "shell/gtk/allocator_scavenger.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace tarnel::shell::gtk {
namespace {

// This test links the engine, as the executable does: its allocator's
// setting is there to find, and is only ever lengthened.
TEST(AllocatorScavenger, ItsPeriodIsLengthenedNeverShortened) {
  auto* period = static_cast<double*>(dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds"));
  ASSERT_NE(period, nullptr);
  *period = 100;  // the engine's own, whatever ran before in this process
  ASSERT_TRUE(slow_allocator_scavenger());
  EXPECT_EQ(*period, kAllocatorScavengerPeriodMs);
  ASSERT_TRUE(slow_allocator_scavenger(kAllocatorScavengerPeriodMs / 10));
  EXPECT_EQ(*period, kAllocatorScavengerPeriodMs);
}

}  // namespace
}  // namespace tarnel::shell::gtk
