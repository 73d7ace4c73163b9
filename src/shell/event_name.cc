#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <string_view>

#include "common/utf8.h"
#include "shell/shell.h"

namespace tarnel::shell {

namespace {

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
    auto decoded = next_code_point(name, i);
    if (!decoded) return false;
    char32_t cp = *decoded;
    if (cp == '-' || cp == '/' || cp == ':' || cp == '_') continue;
    if (!is_letter_or_digit(cp)) return false;
  }
  return true;
}

Status emit_bool_to_all(App& app, std::string_view event, bool value) {
  return app.emit(event, value ? "true" : "false");
}

}  // namespace tarnel::shell
