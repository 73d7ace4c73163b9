#pragma once
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

bool is_utf8(std::string_view bytes);

// Replaces every invalid sequence by U+FFFD: one replacement for the longest
// prefix of a sequence that could still have been valid.
std::string utf8_lossy(std::string_view bytes);

// Decodes the sequence at bytes[i] and moves i past it. An invalid sequence
// gives nothing and i moves past the prefix `utf8_lossy` replaces as one.
std::optional<char32_t> next_code_point(std::string_view bytes, size_t& i);

// Appends one code point (at most U+10FFFF, no surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace tarnel
