/*
 * Checks line splitting, trimming, number parsing and the repair of invalid bytes, mostly at their
 * edges.
 */
#include "status/program_text.h"

#include <gtest/gtest.h>

namespace tarnel::status {
namespace {

TEST(ProgramText, LinesTrimAndNumbers) {
  // The last piece has no line feed after it, so its carriage return is kept.
  EXPECT_EQ(output_lines("a\r\nb\n\r\nc\r"), (std::vector<std::string_view>{"a", "b", "", "c\r"}));
  // Unicode white space at both ends, not inside; a lone continuation byte stays.
  EXPECT_EQ(trim_space("\xC2\xA0\t Rumah Kita\xE3\x80\x80\r\n"), "Rumah Kita");
  EXPECT_EQ(trim_space("\xE2\x80\x8A" "a\xE2\x80\x8B"), "a\xE2\x80\x8B");  // U+200B is no white space
  // 0x85 is white space only as the second byte of C2 85.
  EXPECT_EQ(trim_space("\x85x\x85"), "\x85x\x85");
  struct Case {
    std::string_view text;
    std::optional<uint32_t> u32;
    std::optional<uint8_t> u8;
  };
  // Both widths are checked on the same text: 256 fits 32 bits but not 8, and leading zeros are
  // accepted.
  for (const auto& c : std::vector<Case>{{"+20", 20u, 20},   {"255", 255u, 255},       {"256", 256u, std::nullopt},
                                         {"4294967295", 4294967295u, std::nullopt},     {"4294967296", std::nullopt, std::nullopt},
                                         {"+", std::nullopt, std::nullopt},             {"", std::nullopt, std::nullopt},
                                         {"-5", std::nullopt, std::nullopt},            {"1 2", std::nullopt, std::nullopt},
                                         {"007", 7u, 7}}) {
    EXPECT_EQ(parse_u32(c.text), c.u32) << c.text;
    EXPECT_EQ(parse_u8(c.text), c.u8) << c.text;
  }
  // The byte FF cannot occur in UTF-8, so it becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(output_text("ok\xFF"), "ok\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tarnel::status
