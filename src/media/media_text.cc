/*
 * Trims, lower-cases and counts UTF-8 text one code point at a time. The loops that run to the end
 * of the text need next_code_point to advance the index even on invalid input. Trimming returns a
 * view into the caller's bytes, while lower-casing builds a new string.
 */
#include "media/media_text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "common/utf8.h"

namespace tarnel::media {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The C library's Unicode case table, whatever locale the process runs in.
locale_t unicode_ctype() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

}  // namespace

std::string_view trim_unicode(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t i = start;
    auto cp = next_code_point(s, i);
    if (!cp || !is_white_space(*cp)) break;
    start = i;
  }
  // For " a b " start is 1 and end finishes at 4, giving "a b"; text of white space alone gives an
  // empty view.
  size_t end = start;
  for (size_t i = start; i < s.size();) {
    auto cp = next_code_point(s, i);
    if (!cp || !is_white_space(*cp)) end = i;
  }
  return s.substr(start, end - start);
}

std::string to_lower_unicode(std::string_view utf8) {
  std::string s = utf8_lossy(utf8);
  std::string out;
  out.reserve(s.size());
  locale_t loc = unicode_ctype();
  for (size_t i = 0; i < s.size();) {
    char32_t cp = next_code_point(s, i).value_or(0xFFFD);
    // Becomes two code points, which towlower_l cannot return.
    if (cp == 0x130) {
      out += "i\xCC\x87";
      continue;
    }
    if (cp < 0x80) {
      out += char(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
      continue;
    }
    // Without the locale, letters beyond ASCII keep their case.
    append_utf8(out, loc ? char32_t(towlower_l(wint_t(cp), loc)) : cp);
  }
  return out;
}

size_t code_point_count(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++n) (void)next_code_point(utf8, i);
  return n;
}

}  // namespace tarnel::media
