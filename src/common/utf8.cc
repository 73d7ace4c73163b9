/*
 * Checks, decodes, repairs and encodes UTF-8. One scanner measures the sequence at an index, and
 * the checker, the decoder and the repairer all advance by its length, so they agree on where a
 * broken sequence ends. That length is at least 1, which keeps their loops moving.
 */
#include "common/utf8.h"

#include <cstdint>

namespace tarnel {

namespace {

struct Sequence {
  size_t len;  // bytes taken: the whole sequence, or its valid prefix (at least 1)
  bool valid;
};

Sequence next_sequence(std::string_view s, size_t i) {
  auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) return {1, true};
  size_t need = 0;
  uint8_t lo = 0x80, hi = 0xbf;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms.
  if (b >= 0xc2 && b <= 0xdf) {
    need = 1;
  } else if (b >= 0xe0 && b <= 0xef) {
    need = 2;
    // After E0, a second byte below A0 would be overlong; after ED, one above 9F would encode a
    // surrogate.
    if (b == 0xe0) lo = 0xa0;
    if (b == 0xed) hi = 0x9f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    need = 3;
    // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
    // U+10FFFF.
    if (b == 0xf0) lo = 0x90;
    if (b == 0xf4) hi = 0x8f;
  } else {
    return {1, false};
  }
  size_t j = 1;
  for (; j <= need && i + j < s.size(); ++j) {
    auto c = static_cast<uint8_t>(s[i + j]);
    bool ok = j == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xbf);
    if (!ok) break;
  }
  // E2 82 at the end of the text stops with j at 2 where 3 is needed: a two-byte invalid prefix.
  return {j, j == need + 1};
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}


std::optional<char32_t> next_code_point(std::string_view s, size_t& i) {
  auto seq = next_sequence(s, i);
  size_t start = i;
  i += seq.len;
  if (!seq.valid) return std::nullopt;
  auto b = static_cast<uint8_t>(s[start]);
  if (seq.len == 1) return b;
  // Keeps the lead byte's payload bits: for E2 82 AC the mask is 0x0F, leaving 2, and the loop
  // builds 0x82, then 0x20AC.
  char32_t cp = b & (0x7f >> seq.len);
  for (size_t k = 1; k < seq.len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[start + k]) & 0x3f);
  return cp;
}

bool is_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto seq = next_sequence(s, i);
    if (!seq.valid) return false;
    i += seq.len;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  static constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto seq = next_sequence(s, i);
    if (seq.valid) {
      out.append(s.substr(i, seq.len));
    } else {
      out += kReplacement;
    }
    i += seq.len;
  }
  return out;
}

}  // namespace tarnel
