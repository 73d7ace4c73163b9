/*
 * Runs one table of valid and broken sequences through both the repair and the check.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(Utf8, ChecksAndRepairsEachSequence) {
  struct Case {
    std::string in, lossy;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                 // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},     // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << c.in;
    // Repair changes a text only where it is invalid, so an unchanged text is the expected sign of
    // valid UTF-8.
    EXPECT_EQ(is_utf8(c.in), c.in == c.lossy) << c.in;
  }
}

}  // namespace
}  // namespace tarnel
