/*
 * Checks, as a table of inputs and results, how the browser argument string gains the autoplay
 * flag.
 */
#include <gtest/gtest.h>

#include "app/run.h"

namespace tarnel {
namespace {

// A null value or one that is not valid UTF-8 is replaced by the flag alone; \xed\xa0\x80 counts
// as invalid because it encodes a surrogate. Valid text keeps its content and gets a space and the
// flag, unless it already names the policy. That search is case-sensitive, so the upper-case
// spelling still gets the flag added.
TEST(WebviewArgs, AutoplayFlagIsGuaranteed) {
  struct Case {
    const char* before;
    std::string after;
  };
  const Case cases[] = {
      {nullptr, "--autoplay-policy=no-user-gesture-required"},
      {"--mute-audio \xff\xfe", "--autoplay-policy=no-user-gesture-required"},
      {"--lang=\xc3\xa9", "--lang=\xc3\xa9 --autoplay-policy=no-user-gesture-required"},
      {"\xed\xa0\x80", "--autoplay-policy=no-user-gesture-required"},
      {"--disable-gpu", "--disable-gpu --autoplay-policy=no-user-gesture-required"},
      {"--autoplay-policy=user-gesture-required", "--autoplay-policy=user-gesture-required"},
      {"--x --autoplay-policy", "--x --autoplay-policy"},
      {"", " --autoplay-policy=no-user-gesture-required"},
      {"--AUTOPLAY-POLICY=x", "--AUTOPLAY-POLICY=x --autoplay-policy=no-user-gesture-required"},
  };
  // A null before is swapped for a label, since streaming a null char pointer is undefined.
  for (const auto& c : cases) EXPECT_EQ(webview_args_value(c.before), c.after) << (c.before ? c.before : "<unset>");
  EXPECT_EQ(std::string(kAutoplayFlag).size(), 42u);
}

}  // namespace
}  // namespace tarnel
