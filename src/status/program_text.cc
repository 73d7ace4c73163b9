/*
 * Splits program output into lines, trims Unicode white space and parses small decimal numbers.
 * Lines and trimmed texts are views into the caller's bytes, so those bytes must outlive them.
 * Both trims rest on one matcher that knows white space by its UTF-8 bytes.
 */
#include "status/program_text.h"

#include <limits>

#include "common/utf8.h"

namespace tarnel::status {

namespace {

// The length of the white-space character at the start of s, 0 when none.
size_t space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = s[0];
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto has = [&](std::string_view seq) { return s.starts_with(seq) ? seq.size() : 0; };
  for (auto seq : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                   "\xE2\x81\x9F", "\xE3\x80\x80"})
    if (size_t n = has(seq)) return n;
  // U+2000..U+200A
  if (s.size() >= 3 && (unsigned char)s[0] == 0xE2 && (unsigned char)s[1] == 0x80 && (unsigned char)s[2] >= 0x80 &&
      (unsigned char)s[2] <= 0x8A)
    return 3;
  return 0;
}

// The length of the white-space character at the end of s, 0 when none.
size_t space_at_end(std::string_view s) {
  // The match must cover the whole tail, so a stray last byte is not cut off. For E3 80 80 the
  // tails of one and two bytes fail and the full three match.
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (space_at_start(s.substr(s.size() - n)) == n) return n;
  return 0;
}

template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Checking after each digit keeps v small enough that the next multiplication cannot overflow
    // 64 bits. For uint8_t, "256" passes at 25 and stops at 256.
    if (v > std::numeric_limits<T>::max()) return std::nullopt;
  }
  return T(v);
}

}  // namespace

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      // The rest after the last line feed is a line even when empty, so "a\n" gives "a" and "",
      // and its carriage return stays.
      out.push_back(text.substr(start));
      return out;
    }
    auto line = text.substr(start, nl - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    start = nl + 1;
  }
}

std::string_view trim_space_start(std::string_view text) {
  while (size_t n = space_at_start(text)) text.remove_prefix(n);
  return text;
}

std::string_view trim_space(std::string_view text) {
  text = trim_space_start(text);
  while (size_t n = space_at_end(text)) text.remove_suffix(n);
  return text;
}

std::optional<uint32_t> parse_u32(std::string_view text) { return parse_unsigned<uint32_t>(text); }
std::optional<uint8_t> parse_u8(std::string_view text) { return parse_unsigned<uint8_t>(text); }

std::string output_text(std::string_view bytes) { return utf8_lossy(bytes); }

}  // namespace tarnel::status
