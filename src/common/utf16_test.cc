#include "common/utf16.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(Utf16, ConvertsBothWaysIncludingSurrogatePairs) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"spotify.exe", u"spotify.exe"},
      {"\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
      {"\xE2\x82\xAC", u"\u20ac"},
      {"\xEF\xBF\xBF", u"\uffff"},                          // last code unit below the pairs
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},                  // pair D83C DFB5
      {"\xF0\x90\x80\x80", u"\U00010000"},                  // first pair D800 DC00
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                  // last pair DBFF DFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // NUL kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
  }
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x8E\xB5").size(), 2u);
}

TEST(Utf16, ReplacesWhatCannotBeConverted) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct ToUtf8 {
    std::u16string in;
    std::string out;
  } lone[] = {
      {std::u16string(1, char16_t(0xD83C)), kFffd},                           // high at the end
      {std::u16string{char16_t(0xD83C), u'x'}, kFffd + "x"},                  // high before a non-surrogate
      {std::u16string{char16_t(0xDFB5), char16_t(0xD83C)}, kFffd + kFffd},    // pair in the wrong order
      {std::u16string{char16_t(0xD83C), char16_t(0xD83C), char16_t(0xDFB5)}, kFffd + "\xF0\x9F\x8E\xB5"},
  };
  for (const auto& c : lone) EXPECT_EQ(utf16_to_utf8(c.in), c.out);

  struct ToUtf16 {
    std::string in;
    std::u16string out;
  } invalid[] = {
      {"a\xFF" "b", u"a\ufffdb"},
      {"\xE2\x82", u"\ufffd"},                  // truncated: one replacement
      {"\xED\xA0\xBC", u"\ufffd\ufffd\ufffd"},  // an encoded surrogate is not passed through
      {"\xC0\xAF", u"\ufffd\ufffd"},            // overlong
  };
  for (const auto& c : invalid) EXPECT_EQ(utf8_to_utf16(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tarnel
