/*
 * Checks encoding and decoding against known pairs, then the decoder's handling of missing padding
 * and its two error texts.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
  // The last plain text holds a zero byte, so its length is given; without it the string would end
  // after two bytes.
  struct Case {
    std::string_view plain, encoded;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string_view("\xff\xfe\x00\xfb", 4), "//4A+w=="},  // both high-alphabet characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(bytes(c.plain)), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded), bytes(c.plain)) << c.encoded;
  }
}

TEST(Base64, DecodesWithoutPaddingAndRefusesDamagedText) {
  EXPECT_EQ(base64_decode("Zg"), bytes("f"));
  EXPECT_EQ(base64_decode("Zm8"), bytes("fo"));
  // The length is checked before the characters. Zg= counts 2 + 1 = 3 and is refused for its
  // length, while Zm=v counts 4, so its inner = gets as far as the alphabet check.
  struct Case {
    std::string_view text, error;
  } bad[] = {
      {"Zm9vY", "base64 text has an impossible length"},
      {"Zg=", "base64 text has an impossible length"},
      {"Zm9v=", "base64 text has an impossible length"},
      {"=", "base64 text has an impossible length"},
      {"Zm=v", "base64 text has a character outside the alphabet"},
      {"Zm9\n", "base64 text has a character outside the alphabet"},
      {"Zm-_", "base64 text has a character outside the alphabet"},  // the URL alphabet is not ours
  };
  for (const auto& c : bad) {
    auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tarnel
