/*
 * Nests two scoped environments over one variable that is set and one that is not, and checks both
 * after each scope ends.
 */
#include "common/test_environment.h"

#include <gtest/gtest.h>

namespace tarnel::testing {
namespace {

// Keeps unset (nullopt) apart from set but empty.
std::optional<std::string> get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Whatever a test sets or unsets, nested or twice, is as before once its
// objects end.
TEST(ScopedEnvironment, PutsBackWhatItFound) {
  ::setenv("TARNEL_T_SET", "before", 1);
  ::unsetenv("TARNEL_T_UNSET");
  {
    ScopedEnvironment outer;
    outer.set("TARNEL_T_SET", "outer");
    outer.set("TARNEL_T_UNSET", "outer");
    {
      ScopedEnvironment inner;
      inner.unset("TARNEL_T_SET");
      inner.set("TARNEL_T_UNSET", "inner");
      // The name is already remembered, so the inner object still puts back "outer", not "inner".
      inner.set("TARNEL_T_UNSET", "again");
      EXPECT_EQ(get("TARNEL_T_SET"), std::nullopt);
      EXPECT_EQ(get("TARNEL_T_UNSET"), "again");
    }
    EXPECT_EQ(get("TARNEL_T_SET"), "outer");
    EXPECT_EQ(get("TARNEL_T_UNSET"), "outer");
  }
  EXPECT_EQ(get("TARNEL_T_SET"), "before");
  EXPECT_EQ(get("TARNEL_T_UNSET"), std::nullopt);
  ::unsetenv("TARNEL_T_SET");
}

}  // namespace
}  // namespace tarnel::testing
