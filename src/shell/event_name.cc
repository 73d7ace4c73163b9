#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <string_view>

#include "shell/shell.h"

namespace tarnel::shell {

namespace {

// Decodes one UTF-8 sequence at s[i]; false on a malformed one.
bool next_code_point(std::string_view s, size_t& i, char32_t& cp) {
  auto b = static_cast<uint8_t>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len == 0 || i + len > s.size()) return false;
  if (len == 1) {
    cp = b;
    ++i;
    return true;
  }
  cp = b & (0x7f >> len);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xc0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3f);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
  i += len;
  return true;
}

// Unicode letters and digits come from the C.UTF-8 locale's classes, opened
// once; without that locale only ASCII letters and digits count.
locale_t unicode_ctype() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

bool is_letter_or_digit(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  locale_t loc = unicode_ctype();
  return loc != static_cast<locale_t>(0) && iswalnum_l(static_cast<wint_t>(cp), loc);
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  size_t i = 0;
  while (i < name.size()) {
    char32_t cp = 0;
    if (!next_code_point(name, i, cp)) return false;
    if (cp == '-' || cp == '/' || cp == ':' || cp == '_') continue;
    if (!is_letter_or_digit(cp)) return false;
  }
  return true;
}

Status emit_bool_to_all(App& app, std::string_view event, bool value) {
  return app.emit(event, value ? "true" : "false");
}

}  // namespace tarnel::shell
