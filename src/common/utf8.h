#pragma once
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#include <string>
#include <string_view>

namespace tarnel {

bool is_utf8(std::string_view bytes);

// Replaces every invalid sequence by U+FFFD: one replacement for the longest
// prefix of a sequence that could still have been valid.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tarnel
