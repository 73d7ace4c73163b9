/*
 * Checks which event names are accepted, with names written as UTF-8 bytes where they leave ASCII.
 */
#include <gtest/gtest.h>

#include "shell/shell.h"

namespace tarnel::shell {
namespace {

TEST(EventName, AcceptsLettersDigitsOfAnyScriptAndFourMarks) {
  for (const char* ok : {"tracking-consent-changed", "settings-changed", "a/b:c_d", "x1", "\xC3\xA9v\xC3\xA9nement",
                         "\xE4\xBA\x8B\xE4\xBB\xB6", "\xD9\xA3", "\xD0\xA1\xD0\xBE\xD0\xB1"}) {
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  }
}

TEST(EventName, RefusesAnyOtherCharacter) {
  // The byte cases include a cut-off sequence, an overlong slash and a surrogate; the last is a
  // well-formed zero-width space.
  for (const char* bad : {"", "a b", "a.b", "tarnel-behind!", "a\tb", "emoji\xF0\x9F\x98\x80", "bad\xC3", "\xC0\xAF",
                          "\xED\xA0\x80", "a\xE2\x80\x8B"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarnel::shell
