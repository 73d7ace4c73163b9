#pragma once
// Reading what Windows programs print: lines, Unicode white space and the
// plain decimal numbers their outputs and our files hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::status {

// Lines split at each line feed; a carriage return before it is dropped.
std::vector<std::string_view> output_lines(std::string_view text);

// Without Unicode white space (White_Space property) at either end.
std::string_view trim_space(std::string_view text);
std::string_view trim_space_start(std::string_view text);

// Decimal digits with an optional leading "+": a lone sign, any other
// character, an empty text or a value beyond the type is none.
std::optional<uint32_t> parse_u32(std::string_view text);
std::optional<uint8_t> parse_u8(std::string_view text);

// Program output as UTF-8 text, invalid bytes replaced.
std::string output_text(std::string_view bytes);

}  // namespace tarnel::status
