/*
 * Converts through code points, using the UTF-8 decoder and encoder, and puts U+FFFD where a
 * sequence or surrogate is broken.
 */
#include "common/utf16.h"

#include <cstdint>

#include "common/utf8.h"

namespace tarnel {

namespace {

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: a four-byte sequence gives two units, a shorter one gives one.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = next_code_point(text, i).value_or(0xFFFD);
    if (cp >= 0x10000) {
      // U+1F3B5 leaves 0xF3B5: the top ten bits, 0x3C, give D83C and the low ten, 0x3B5, give
      // DFB5.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (is_high_surrogate(cp) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (is_high_surrogate(cp) || is_low_surrogate(cp)) {
      // Replaces this unit only; the next may still start a pair.
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace tarnel
