#pragma once
// UTF-8 <-> UTF-16 for the strings Windows interfaces hand us and take back.
// Both directions are lossy rather than failing: what cannot be encoded
// becomes U+FFFD, so a damaged name still shows instead of vanishing.
#include <string>
#include <string_view>

namespace tarnel {

// Invalid UTF-8 is repaired as `utf8_lossy` does before converting.
std::u16string utf8_to_utf16(std::string_view text);

// A lone surrogate becomes U+FFFD; a NUL is kept (callers stop where Windows would).
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace tarnel
