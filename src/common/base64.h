#pragma once
// Base64 with the standard alphabet (RFC 4648 section 4), as the page's btoa
// writes it. Decoding takes the padding as optional, since both forms reach us.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Fails on a character outside the alphabet, on padding anywhere but the end,
// and on a length no encoding can have (one character left over).
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace tarnel
